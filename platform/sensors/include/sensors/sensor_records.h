// The sensor HAL's two records as the test programs hold them: one listed
// sensor (`sensor_t`) and one event (`sensors_event_t`, 104 bytes: the
// version field of every event carries that size). Declared here from what
// the programs read and write; the phone's own headers are not used.
#pragma once

#include <stdint.h>

// Sensor types the programs name (the service's numbering).
enum {
  SENSOR_TYPE_META_DATA = 0,
  SENSOR_TYPE_ACCELEROMETER = 1,
  SENSOR_TYPE_MAGNETIC_FIELD = 2,
  SENSOR_TYPE_ORIENTATION = 3,
  SENSOR_TYPE_GYROSCOPE = 4,
  SENSOR_TYPE_LIGHT = 5,
  SENSOR_TYPE_PRESSURE = 6,
  SENSOR_TYPE_PROXIMITY = 8,
  SENSOR_TYPE_DEVICE_PRIVATE_BASE = 65536,
};

// `what` of a meta-data event: a flush the client asked for has completed.
#define META_DATA_FLUSH_COMPLETE 1

struct sensor_t {
  const char* name;  // owned by the list that holds the record
  const char* vendor;
  int version;
  int handle;  // the service's number for the sensor
  int type;
  float maxRange;
  float resolution;
  float power;  // mA
  int32_t minDelay;
  uint32_t fifoReservedEventCount;
  uint32_t fifoMaxEventCount;
  const char* stringType;
  const char* requiredPermission;
  long maxDelay;
  unsigned long flags;
  void* reserved[2];
};

// Three axes and a status byte (accelerometer, magnetic field, orientation,
// gyroscope, gravity, linear acceleration).
struct sensors_vec_t {
  float x, y, z;
  int8_t status;
  uint8_t reserved[3];
};

struct meta_data_event_t {
  int32_t what;
  int32_t sensor;  // the handle the event is about
};

struct heart_rate_event_t {
  float bpm;
  int8_t status;
};

struct dynamic_sensor_meta_event_t {
  int32_t connected;
  int32_t handle;
  const sensor_t* sensor;  // always null here
  uint8_t uuid[16];
};

struct additional_info_event_t {
  int32_t type;
  int32_t serial;
  union {
    int32_t data_int32[14];
    float data_float[14];
  };
};

struct sensors_event_t {
  int32_t version;  // sizeof(sensors_event_t)
  int32_t sensor;   // the handle (0 for meta data)
  int32_t type;
  int32_t reserved0;
  int64_t timestamp;  // ns
  union {
    union {
      float data[16];
      sensors_vec_t acceleration;
      meta_data_event_t meta_data;
      heart_rate_event_t heart_rate;
      dynamic_sensor_meta_event_t dynamic_sensor_meta;
      additional_info_event_t additional_info;
    };
    union {
      uint64_t data[8];
      uint64_t step_counter;
    } u64;
  };
  uint32_t flags;
  uint32_t reserved1[3];
};

static_assert(sizeof(sensors_event_t) == 104, "the event record's size");
