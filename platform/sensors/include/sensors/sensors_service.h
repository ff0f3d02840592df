// The phone's sensors service as the test programs use it: the operations
// and records of the service's interface (version 1.0) that they call,
// nothing more, reached through one seam, sensors_get_service(). On the host
// the seam answers with the simulated service (sim_sensors.h): the one a
// test installed, or the one the phone root's files configure.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace phone_sensors {

// The service's answer to a call that reached it.
enum class Result : int32_t {
  OK = 0,
  PERMISSION_DENIED = -1,
  NO_MEMORY = -12,
  BAD_VALUE = -22,
  INVALID_OPERATION = -38,
};

// Whether a call reached the service at all (the transport's status), with
// the transport's description of a failure.
struct CallStatus {
  bool ok = true;
  std::string description;

  static CallStatus Ok() { return CallStatus(); }
  static CallStatus Failed(std::string why) {
    CallStatus s;
    s.ok = false;
    s.description = std::move(why);
    return s;
  }
};

struct SensorInfo {
  int32_t sensorHandle = 0;
  std::string name;
  std::string vendor;
  int32_t version = 1;
  int32_t type = 0;
  std::string typeAsString;
  float maxRange = 0;
  float resolution = 0;
  float power = 0;  // mA
  int32_t minDelay = 0;
  uint32_t fifoReservedEventCount = 0;
  uint32_t fifoMaxEventCount = 0;
  std::string requiredPermission;
  int32_t maxDelay = 0;
  uint32_t flags = 0;
};

struct Vec3 {
  float x, y, z;
  uint8_t status;
};
struct Vec4 {
  float x, y, z, w;
};
struct Uncal {
  float x, y, z, x_bias, y_bias, z_bias;
};
struct HeartRate {
  float bpm;
  uint8_t status;
};
struct MetaData {
  uint32_t what;
};
struct DynamicSensorInfo {
  uint8_t connected;  // non-zero: connected
  int32_t sensorHandle;
  uint8_t uuid[16];
};
struct AdditionalInfo {
  int32_t type;
  int32_t serial;
  uint8_t data[56];  // fourteen 32-bit numbers
};

// An event's payload; which member holds is told by the event's type.
union EventPayload {
  Vec3 vec3;                  // 1, 2, 3, 4, 9, 10
  Vec4 vec4;                  // 11, 15, 20
  Uncal uncal;                // 14, 16, 35
  MetaData meta;              // 0
  uint64_t stepCount;         // 19
  HeartRate heartRate;        // 21
  float pose6DOF[15];         // 28
  DynamicSensorInfo dynamic;  // 32
  AdditionalInfo additional;  // 33
  float scalar;               // every other type below 65536
  uint8_t data[64];           // 65536 and above: device-private bytes
};

struct Event {
  int64_t timestamp = 0;  // ns
  int32_t sensorHandle = 0;
  int32_t sensorType = 0;
  EventPayload u{};
};

// The service. Every call may run on any thread, at the same time as others.
class ISensors {
 public:
  virtual ~ISensors() = default;

  virtual CallStatus getSensorsList(std::vector<SensorInfo>* list) = 0;
  virtual CallStatus activate(int32_t handle, bool enabled, Result* result) = 0;
  // Up to maxCount events of the sensors switched on; sensors connected
  // since the last poll go to dynamicSensorsAdded.
  virtual CallStatus poll(int32_t maxCount, Result* result,
                          std::vector<Event>* events,
                          std::vector<SensorInfo>* dynamicSensorsAdded) = 0;
  virtual CallStatus batch(int32_t handle, int64_t samplingPeriodNs,
                           int64_t maxReportLatencyNs, Result* result) = 0;
  // Asks for a meta-data event (flush complete) once the sensor's queued
  // events are delivered.
  virtual CallStatus flush(int32_t handle, Result* result) = 0;
};

// The service registered as `instance` ("default"), or null when it is not
// there (not started, or refusing now).
std::shared_ptr<ISensors> sensors_get_service(const char* instance);

// Host only: replaces the registry for this process (tests). NULL restores
// the default, the service configured by the phone root's files.
using sensors_provider =
    std::function<std::shared_ptr<ISensors>(const char* instance)>;
void sensors_set_provider(sensors_provider provider);

}  // namespace phone_sensors
