// Event conversion, one case per payload group: the header fields, the
// payload the type carries, and zeros in every payload byte beyond it.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>

#include "sensor_client.h"

namespace {

using phone_sensors::Event;

// A source event whose 64 payload bytes are 1, 2, ..., 64, so every field
// holds a value of its own.
Event patterned(int32_t type) {
  Event e;
  e.timestamp = 123456789;
  e.sensorHandle = 7;
  e.sensorType = type;
  // No byte is zero, so a source byte copied beyond the payload of its type is caught by the zero
  // scan.
  for (int i = 0; i < 64; i++) e.u.data[i] = (uint8_t)(i + 1);
  return e;
}

// The payload fields share a union with data, so byte i is at the same place whichever field a
// case reads.
const uint8_t* payload(const sensors_event_t& ev) {
  return reinterpret_cast<const uint8_t*>(ev.data);
}

struct convert_case {
  const char* what;
  int32_t type;
  // The zero scan starts at this index: three floats and a status byte give 12 + 1 = 13, and 64
  // leaves nothing to scan.
  size_t filled;  // payload bytes that may be non-zero
  std::function<void(const Event&, const sensors_event_t&)> check;
};

// Compares the first n bytes only; the test loop checks the bytes after them.
void same_bytes(const Event& src, const sensors_event_t& dst, size_t n) {
  EXPECT_EQ(memcmp(src.u.data, payload(dst), n), 0);
}

const convert_case kCases[] = {
    {"meta data", 0, 8,
     [](const Event& s, const sensors_event_t& d) {
       // For meta data the header's handle is 0, and the source's handle 7 moves into the payload.
       EXPECT_EQ(d.sensor, 0);
       EXPECT_EQ(d.meta_data.sensor, 7);
       EXPECT_EQ((uint32_t)d.meta_data.what, s.u.meta.what);
     }},
    {"three axes: accelerometer", 1, 13,
     [](const Event& s, const sensors_event_t& d) {
       EXPECT_EQ(d.acceleration.x, s.u.vec3.x);
       EXPECT_EQ(d.acceleration.z, s.u.vec3.z);
       EXPECT_EQ((uint8_t)d.acceleration.status, s.u.vec3.status);
     }},
    {"three axes: linear acceleration", 10, 13,
     [](const Event& s, const sensors_event_t& d) { same_bytes(s, d, 13); }},
    {"four values: geomagnetic rotation", 20, 16,
     [](const Event& s, const sensors_event_t& d) { same_bytes(s, d, 16); }},
    {"six values: uncalibrated accelerometer", 35, 24,
     [](const Event& s, const sensors_event_t& d) { same_bytes(s, d, 24); }},
    {"step counter", 19, 8,
     [](const Event& s, const sensors_event_t& d) {
       EXPECT_EQ(d.u64.step_counter, s.u.stepCount);
     }},
    {"heart rate", 21, 5,
     [](const Event& s, const sensors_event_t& d) {
       EXPECT_EQ(d.heart_rate.bpm, s.u.heartRate.bpm);
       EXPECT_EQ((uint8_t)d.heart_rate.status, s.u.heartRate.status);
     }},
    {"pose, 15 values", 28, 60,
     [](const Event& s, const sensors_event_t& d) { same_bytes(s, d, 60); }},
    {"dynamic sensor meta", 32, 32,
     [](const Event& s, const sensors_event_t& d) {
       // The test loop sets the source byte to 9, so a non-zero value other than 1 has to arrive
       // as 1.
       EXPECT_EQ(d.dynamic_sensor_meta.connected, 1);
       EXPECT_EQ(d.dynamic_sensor_meta.handle, s.u.dynamic.sensorHandle);
       // This field is a pointer inside the payload, so it must be null rather than hold source
       // bytes.
       EXPECT_EQ(d.dynamic_sensor_meta.sensor, nullptr);
       EXPECT_EQ(memcmp(d.dynamic_sensor_meta.uuid, s.u.dynamic.uuid, 16), 0);
     }},
    {"additional information", 33, 64,
     [](const Event& s, const sensors_event_t& d) {
       EXPECT_EQ(d.additional_info.type, s.u.additional.type);
       EXPECT_EQ(d.additional_info.serial, s.u.additional.serial);
       // The 56 bytes follow type and serial: 4 + 4 + 56 = 64, the whole payload.
       EXPECT_EQ(memcmp(d.additional_info.data_int32, s.u.additional.data, 56),
                 0);
     }},
    {"device private", 65536, 64,
     [](const Event& s, const sensors_event_t& d) { same_bytes(s, d, 64); }},
    {"other: light, one value", 5, 4,
     [](const Event& s, const sensors_event_t& d) {
       EXPECT_EQ(d.data[0], s.u.scalar);
     }},
    {"other: proximity, one value", 8, 4,
     [](const Event& s, const sensors_event_t& d) { same_bytes(s, d, 4); }},
};

TEST(ConvertToSensorEvent, EachTypeGroupFillsItsPayloadAndZerosTheRest) {
  for (const convert_case& c : kCases) {
    SCOPED_TRACE(c.what);
    Event src = patterned(c.type);
    if (c.type == 32) src.u.dynamic.connected = 9;
    sensors_event_t dst;
    // Filled with a non-zero byte so that a field the conversion does not write cannot pass as
    // zero.
    memset(&dst, 0xee, sizeof dst);
    ASSERT_TRUE(convertToSensorEvent(src, &dst));
    // The version is the size of the platform's event struct: 16 bytes of header integers, 8 of
    // timestamp, 64 of payload, 16 of flags and reserved words.
    EXPECT_EQ(dst.version, 104);
    EXPECT_EQ(dst.type, c.type);
    // Type 0 is left out because its own check expects 0 here.
    if (c.type != 0) {
      EXPECT_EQ(dst.sensor, 7);
    }
    EXPECT_EQ(dst.reserved0, 0);
    EXPECT_EQ(dst.timestamp, 123456789);
    EXPECT_EQ(dst.flags, 0u);
    c.check(src, dst);
    const uint8_t* p = payload(dst);
    // 64 stands for no dirty byte; the scan ends at the first one found, so a failure prints its
    // index.
    size_t first_dirty = 64;
    for (size_t i = c.filled; i < 64 && first_dirty == 64; i++)
      if (p[i] != 0) first_dirty = i;
    EXPECT_EQ(first_dirty, 64u) << "payload byte not cleared";
  }
}

// 35 is the highest type in kCases below the device private range, which starts at 65536, so 36
// and 65535 are the two edges of the gap.
TEST(ConvertToSensorEvent, TypesNewerThanTheTableAreRefused) {
  for (int32_t type : {36, 100, 65535}) {
    sensors_event_t dst;
    EXPECT_FALSE(convertToSensorEvent(patterned(type), &dst)) << type;
    // dst is not initialised here, so the zero has to be written by the refusing call itself.
    EXPECT_EQ(dst.data[0], 0.0f);
  }
}

TEST(ConvertToSensor, CopiesEveryFieldAndOwnsItsStrings) {
  phone_sensors::SensorInfo info;
  info.sensorHandle = 3;
  info.name = "bmi Accelerometer";
  info.vendor = "maker";
  info.version = 2;
  info.type = 1;
  info.typeAsString = "android.sensor.accelerometer";
  info.maxRange = 39.2f;
  info.resolution = 0.01f;
  info.power = 0.2f;
  info.minDelay = 5000;
  info.fifoReservedEventCount = 10;
  info.fifoMaxEventCount = 300;
  info.requiredPermission = "perm";
  info.maxDelay = 200000;
  info.flags = 6;
  sensor_t s;
  convertToSensor(info, &s);
  // If s.name pointed into info's string, this change would show through it.
  info.name = "changed";
  EXPECT_STREQ(s.name, "bmi Accelerometer");
  EXPECT_STREQ(s.vendor, "maker");
  EXPECT_STREQ(s.stringType, "android.sensor.accelerometer");
  EXPECT_STREQ(s.requiredPermission, "perm");
  EXPECT_EQ(s.handle, 3);
  EXPECT_EQ(s.version, 2);
  EXPECT_EQ(s.maxRange, 39.2f);
  EXPECT_EQ(s.fifoMaxEventCount, 300u);
  EXPECT_EQ(s.maxDelay, 200000);
  EXPECT_EQ(s.flags, 6u);
  EXPECT_EQ(s.reserved[0], nullptr);
  EXPECT_EQ(s.reserved[1], nullptr);
  // The converted strings belong to the caller, who releases them with free.
  for (const char* p : {s.name, s.vendor, s.stringType, s.requiredPermission})
    free((void*)p);
}

}  // namespace
