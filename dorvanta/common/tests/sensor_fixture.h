// A simulated sensors service installed as the phone's "default" service,
// with a fresh sensor client, for the client's and the sensor items' tests.
// The test owns the phone root.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/wait_time.h"
#include "sensor_client.h"
#include "sensors/sim_sensors.h"

using phone_sensors::SimCall;
using phone_sensors::SimOp;
using phone_sensors::SimSensorsService;

// The calls of `calls` other than polls and getService, as text.
inline std::vector<std::string> call_texts(const std::vector<SimCall>& calls) {
  std::vector<std::string> out;
  for (const SimCall& c : calls)
    if (c.op != SimOp::Poll && c.op != SimOp::GetService)
      out.push_back(phone_sensors::sim_call_text(c));
  return out;
}

class SensorServiceFixture {
 public:
  explicit SensorServiceFixture(double time_scale = 0.01)
      : svc_(std::make_shared<SimSensorsService>()) {
    phone_time_set_scale(time_scale);
    sensor_client_reset();
    phone_sensors::sim_sensors_install(svc_);
  }
  ~SensorServiceFixture() {
    phone_sensors::sim_sensors_install(nullptr);
    sensor_client_reset();
    phone_time_set_scale(0);
  }
  SensorServiceFixture(const SensorServiceFixture&) = delete;
  SensorServiceFixture& operator=(const SensorServiceFixture&) = delete;

  SimSensorsService& svc() { return *svc_; }
  // The journal since the last call of this function, as call_texts.
  std::vector<std::string> calls_since_mark() {
    std::vector<SimCall> all = svc_->journal();
    std::vector<SimCall> tail(all.begin() + (long)mark_, all.end());
    mark_ = all.size();
    return call_texts(tail);
  }

 private:
  std::shared_ptr<SimSensorsService> svc_;
  size_t mark_ = 0;
};
