// Events as the sensors service may send them, of any type and payload,
// through the client's poll: at most the caller's count is written, every
// type is converted or dropped.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "sensor_client.h"

namespace {

// Answers every poll with the events the fuzzer's bytes describe.
class ScriptedService : public phone_sensors::ISensors {
 public:
  std::vector<phone_sensors::Event> events;
  phone_sensors::CallStatus getSensorsList(
      std::vector<phone_sensors::SensorInfo>* list) override {
    list->clear();
    return {};
  }
  phone_sensors::CallStatus activate(int32_t, bool,
                                     phone_sensors::Result* r) override {
    *r = phone_sensors::Result::OK;
    return {};
  }
  phone_sensors::CallStatus poll(
      int32_t, phone_sensors::Result* r, std::vector<phone_sensors::Event>* out,
      std::vector<phone_sensors::SensorInfo>*) override {
    *out = events;
    *r = phone_sensors::Result::OK;
    return {};
  }
  phone_sensors::CallStatus batch(int32_t, int64_t, int64_t,
                                  phone_sensors::Result* r) override {
    *r = phone_sensors::Result::OK;
    return {};
  }
  phone_sensors::CallStatus flush(int32_t, phone_sensors::Result* r) override {
    *r = phone_sensors::Result::OK;
    return {};
  }
};

}  // namespace

// Input: one count byte, then records of handle (4 bytes), type (4 bytes)
// and 64 payload bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int count = data[0] % 17;
  auto svc = std::make_shared<ScriptedService>();
  const size_t record = 8 + 64;
  for (size_t at = 1; at + record <= size; at += record) {
    phone_sensors::Event e;
    memcpy(&e.sensorHandle, data + at, 4);
    memcpy(&e.sensorType, data + at + 4, 4);
    memcpy(e.u.data, data + at + 8, 64);
    svc->events.push_back(e);
  }
  sensor_service = svc;
  std::vector<sensors_event_t> out(count + 1);
  memset(out.data(), 0, out.size() * sizeof(sensors_event_t));
  int n = sensor_poll(out.data(), count);
  if (n > count || out[count].version != 0) __builtin_trap();
  sensor_service = nullptr;
  return 0;
}
