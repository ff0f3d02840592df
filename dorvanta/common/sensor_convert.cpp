// The service's records into the HAL's: a listed sensor into sensor_t, an
// event into sensors_event_t with the payload its type carries.
#include <stdlib.h>
#include <string.h>

#include "common_log.h"
#include "sensor_client.h"

using phone_sensors::Event;
using phone_sensors::SensorInfo;

// The memset discards whatever dst held, so a record that is filled again needs its four strings
// freed first. The strdup copies belong to the record and outlive src.
void convertToSensor(const SensorInfo& src, sensor_t* dst) {
  memset(dst, 0, sizeof *dst);
  dst->name = strdup(src.name.c_str());
  dst->vendor = strdup(src.vendor.c_str());
  dst->version = src.version;
  dst->handle = src.sensorHandle;
  dst->type = src.type;
  dst->maxRange = src.maxRange;
  dst->resolution = src.resolution;
  dst->power = src.power;
  dst->minDelay = src.minDelay;
  dst->fifoReservedEventCount = src.fifoReservedEventCount;
  dst->fifoMaxEventCount = src.fifoMaxEventCount;
  dst->stringType = strdup(src.typeAsString.c_str());
  dst->requiredPermission = strdup(src.requiredPermission.c_str());
  dst->maxDelay = src.maxDelay;
  dst->flags = src.flags;
}

namespace {

// Which payload an event type carries.
enum payload_kind {
  PAYLOAD_META,
  PAYLOAD_VEC3,
  PAYLOAD_VEC4,
  PAYLOAD_UNCAL,
  PAYLOAD_STEP_COUNT,
  PAYLOAD_HEART_RATE,
  PAYLOAD_POSE,
  PAYLOAD_DYNAMIC,
  PAYLOAD_ADDITIONAL,
  // The one kind for which convertToSensorEvent returns false.
  PAYLOAD_UNKNOWN,
  PAYLOAD_PRIVATE,
  PAYLOAD_SCALAR,
};

// Types with a structured payload are listed by number; the rest are sorted by range after the
// switch.
payload_kind kind_of(int32_t type) {
  switch (type) {
    case 0:
      return PAYLOAD_META;
    case 1:   // accelerometer
    case 2:   // magnetic field
    case 3:   // orientation
    case 4:   // gyroscope
    case 9:   // gravity
    case 10:  // linear acceleration
      return PAYLOAD_VEC3;
    case 11:  // rotation vector
    case 15:  // game rotation vector
    case 20:  // geomagnetic rotation vector
      return PAYLOAD_VEC4;
    case 14:  // magnetic field, uncalibrated
    case 16:  // gyroscope, uncalibrated
    case 35:  // accelerometer, uncalibrated
      return PAYLOAD_UNCAL;
    case 19:
      return PAYLOAD_STEP_COUNT;
    case 21:
      return PAYLOAD_HEART_RATE;
    case 28:
      return PAYLOAD_POSE;
    case 32:
      return PAYLOAD_DYNAMIC;
    case 33:
      return PAYLOAD_ADDITIONAL;
    default:
      break;
  }
  // Tested before the 36 limit because private types also lie above it: 65536 is private, while 40
  // falls through to the next line and is unknown.
  if (type >= SENSOR_TYPE_DEVICE_PRIVATE_BASE) return PAYLOAD_PRIVATE;
  if (type >= 36) return PAYLOAD_UNKNOWN;
  // Left over are types below 36 with no case above, such as 5 or 8, which carry a single value.
  return PAYLOAD_SCALAR;
}

}  // namespace

// Clearing the whole record first lets each case write just its own fields. An unknown type is
// noticed only in the switch, after the header fields are set, so callers must go by the return
// value.
bool convertToSensorEvent(const Event& src, sensors_event_t* dst) {
  memset(dst, 0, sizeof *dst);
  dst->version = sizeof(sensors_event_t);
  dst->sensor = src.sensorHandle;
  dst->type = src.sensorType;
  dst->timestamp = src.timestamp;
  const phone_sensors::EventPayload& u = src.u;
  switch (kind_of(src.sensorType)) {
    case PAYLOAD_META:
      dst->meta_data.what = (int32_t)u.meta.what;
      dst->meta_data.sensor = src.sensorHandle;
      // Has to follow the general assignment above, which put the handle here.
      dst->sensor = 0;
      break;
    case PAYLOAD_VEC3:
      // All six vector types are written through acceleration; the record's other vector members
      // overlay the same bytes.
      dst->acceleration.x = u.vec3.x;
      dst->acceleration.y = u.vec3.y;
      dst->acceleration.z = u.vec3.z;
      dst->acceleration.status = (int8_t)u.vec3.status;
      break;
    case PAYLOAD_VEC4:
      // Later elements of data stay 0 from the memset.
      dst->data[0] = u.vec4.x;
      dst->data[1] = u.vec4.y;
      dst->data[2] = u.vec4.z;
      dst->data[3] = u.vec4.w;
      break;
    case PAYLOAD_UNCAL:
      dst->data[0] = u.uncal.x;
      dst->data[1] = u.uncal.y;
      dst->data[2] = u.uncal.z;
      // The bias estimates follow the three readings directly, so data[3] belongs to the x in
      // data[0].
      dst->data[3] = u.uncal.x_bias;
      dst->data[4] = u.uncal.y_bias;
      dst->data[5] = u.uncal.z_bias;
      break;
    case PAYLOAD_STEP_COUNT:
      // Stored as a 64-bit integer, not through the floats of data, which stop being exact for
      // whole numbers above 16777216.
      dst->u64.step_counter = u.stepCount;
      break;
    case PAYLOAD_HEART_RATE:
      dst->heart_rate.bpm = u.heartRate.bpm;
      dst->heart_rate.status = (int8_t)u.heartRate.status;
      break;
    case PAYLOAD_POSE:
      // The length is the source array's, so data must be at least that large.
      memcpy(dst->data, u.pose6DOF, sizeof u.pose6DOF);
      break;
    case PAYLOAD_DYNAMIC:
      // Any non-zero value from the service becomes exactly true.
      dst->dynamic_sensor_meta.connected = u.dynamic.connected != 0;
      dst->dynamic_sensor_meta.handle = u.dynamic.sensorHandle;
      // The event brings only a handle, so a reader has to look the sensor up by it and must not
      // follow this pointer.
      dst->dynamic_sensor_meta.sensor = nullptr;
      memcpy(dst->dynamic_sensor_meta.uuid, u.dynamic.uuid,
             sizeof u.dynamic.uuid);
      break;
    case PAYLOAD_ADDITIONAL:
      dst->additional_info.type = u.additional.type;
      dst->additional_info.serial = u.additional.serial;
      // A raw copy through the integer view, so float contents keep their bits.
      memcpy(dst->additional_info.data_int32, u.additional.data,
             sizeof u.additional.data);
      break;
    case PAYLOAD_PRIVATE:
      memcpy(dst->data, u.data, sizeof u.data);
      break;
    case PAYLOAD_UNKNOWN:
      // A type newer than this table: the event is dropped rather than the
      // program ended, and callers filtering by type never miss it.
      LOGE("%s: unknown sensor type %d of sensor %d, event dropped\n", __func__,
           src.sensorType, src.sensorHandle);
      return false;
    case PAYLOAD_SCALAR:
      dst->data[0] = u.scalar;
      break;
  }
  return true;
}
