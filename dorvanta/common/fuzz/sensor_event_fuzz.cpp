// Events as the sensors service may send them, of any type and payload,
// through the client's poll: at most the caller's count is written, every
// type is converted or dropped.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "../tests/stub_sensors_service.h"
#include "sensor_client.h"

// Input: one count byte, then records of handle (4 bytes), type (4 bytes)
// and 64 payload bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int count = data[0] % 17;
  auto svc = std::make_shared<StubSensorsService>();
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
