// A sensors service that answers every call OK and every poll with the
// events it holds, all of them, whatever the count asked for: for checking
// what the client does with whatever a service sends.
#pragma once

#include <vector>

#include "sensors/sensors_service.h"

class StubSensorsService : public phone_sensors::ISensors {
 public:
  std::vector<phone_sensors::Event> events;

  phone_sensors::CallStatus getSensorsList(
      std::vector<phone_sensors::SensorInfo>* list) override {
    list->clear();
    return {};
  }
  phone_sensors::CallStatus activate(int32_t, bool,
                                     phone_sensors::Result* r) override {
    return ok(r);
  }
  phone_sensors::CallStatus poll(
      int32_t, phone_sensors::Result* r, std::vector<phone_sensors::Event>* out,
      std::vector<phone_sensors::SensorInfo>* added) override {
    *out = events;
    if (added != nullptr) added->clear();
    return ok(r);
  }
  phone_sensors::CallStatus batch(int32_t, int64_t, int64_t,
                                  phone_sensors::Result* r) override {
    return ok(r);
  }
  phone_sensors::CallStatus flush(int32_t, phone_sensors::Result* r) override {
    return ok(r);
  }

 private:
  static phone_sensors::CallStatus ok(phone_sensors::Result* r) {
    *r = phone_sensors::Result::OK;
    return {};
  }
};
