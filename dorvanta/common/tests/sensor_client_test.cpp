// The sensor HAL client against the simulated service: connecting with
// retries, the list (power clamp, reloads), lookup by name, the calls that
// switch a sensor, and what a poll hands back.
#include <gtest/gtest.h>

#include <chrono>

#include "log_capture.h"
#include "scratch_root.h"
#include "sensor_fixture.h"
#include "stub_sensors_service.h"

namespace {

using phone_sensors::SensorInfo;
using phone_sensors::SimFailure;

// The handles 11 to 14 differ from the list indices 0 to 3, so a mix-up of the two shows: enabling
// "light" returns index 2 but sends handle 13. The accelerometer's name lacks the word "Sensor",
// which the lookup test relies on.
std::vector<SensorInfo> phone_sensors_list() {
  return {SimSensorsService::makeSensor(11, 1, "bmi Accelerometer"),
          SimSensorsService::makeSensor(12, 4, "Gyroscope Sensor"),
          SimSensorsService::makeSensor(13, 5, "Light Sensor"),
          SimSensorsService::makeSensor(14, 8, "Proximity Sensor")};
}

// The service has its sensors before each test, but nothing is loaded yet; one test depends on
// that to poll without a service.
class SensorClient : public ::testing::Test {
 protected:
  void SetUp() override { fx_.svc().setSensors(phone_sensors_list()); }

  ScratchRoot root_;
  SensorServiceFixture fx_;
};

TEST_F(SensorClient, EnableActivatesFlushesAndBatchesDisableOnlyDeactivates) {
  ASSERT_EQ(sensor_load(), 0);
  std::vector<SimCall> load = fx_.svc().journal();
  ASSERT_GE(load.size(), 3u);
  EXPECT_EQ(phone_sensors::sim_call_text(load[1]), "poll 0") << "the probe";
  // Discards the calls made by the load, so the next call returns just those of sensor_enable.
  fx_.calls_since_mark();

  EXPECT_EQ(sensor_enable("light"), 2);
  EXPECT_EQ(fx_.calls_since_mark(),
            (std::vector<std::string>{"activate 13 1", "flush 13",
                                      "batch 13 1 50000000"}));
  EXPECT_EQ(sensor_disable("LIGHT"), 2);
  EXPECT_EQ(fx_.calls_since_mark(), std::vector<std::string>{"activate 13 0"});
  // An unknown name must end in -1 before the service is called at all.
  EXPECT_EQ(sensor_enable("compass"), -1);
  EXPECT_TRUE(fx_.calls_since_mark().empty());
}

TEST_F(SensorClient, LoadRetriesTenTimesCountingDown) {
  {
    LogCapture log;
    // Three failed lookups log the remaining counts 9, 8 and 7, and the fourth attempt connects.
    fx_.svc().failGetService(3);
    ASSERT_EQ(sensor_load(), 0);
    EXPECT_EQ(log.count("getService() unsuccessful, try again soon (remaining "
                        "retry 9)."),
              1u);
    EXPECT_EQ(log.count("(remaining retry 7)."), 1u);
    EXPECT_EQ(log.count("(remaining retry"), 3u);
    EXPECT_EQ(sensor_count, 4);
  }
  {
    // A service whose probe call does not get through counts as none.
    LogCapture log;
    // A load looks for the service again even when one is already connected, so this failure hits
    // the new probe and costs one retry.
    fx_.svc().failNext(SimOp::Poll, SimFailure::Transport);
    ASSERT_EQ(sensor_load(), 0);
    EXPECT_EQ(log.count("(remaining retry 9)."), 1u);
  }
  LogCapture log;
  // Ten failures use up every attempt: the first nine log 9 down to 1 and pause, the tenth gives
  // up and leaves sensor_service null.
  fx_.svc().failGetService(10);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sensor_load(), -1);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(sensor_service, nullptr);
  EXPECT_EQ(log.count("(remaining retry"), 9u);
  EXPECT_EQ(log.count("(remaining retry 1)."), 1u);
  EXPECT_EQ(log.count("Cannot connect to ISensors hidl service!"), 1u);
  // Only a lower bound is checked, since a busy machine may take longer; phone_wait_ms applies the
  // test's time scale to each pause.
  EXPECT_GE(took, std::chrono::milliseconds(9 * phone_wait_ms(100)))
      << "nine pauses of 100 ms, scaled";
}

TEST_F(SensorClient, ImplausiblePowersAreRaisedTo0001) {
  std::vector<SensorInfo> list = phone_sensors_list();
  // The first two lie below the limit and are raised; 0.001 sits exactly on it and passes without
  // a record, hence two records in all.
  const float reported[] = {0.0f, 0.0005f, 0.001f, 0.25f};
  for (int i = 0; i < 4; i++) list[i].power = reported[i];
  fx_.svc().setSensors(list);
  LogCapture log;
  ASSERT_EQ(sensor_load(), 0);
  const float listed[] = {0.001f, 0.001f, 0.001f, 0.25f};
  for (int i = 0; i < 4; i++) EXPECT_EQ(sSensorList[i].power, listed[i]) << i;
  EXPECT_EQ(log.count("Reported power 0.000000 not deemed sane, clamping to "
                      "0.001000"),
            1u);
  EXPECT_EQ(log.count("not deemed sane"), 2u);
}

TEST_F(SensorClient, ListRecordsCopyTheServicesFieldsAndReloadsReplaceThem) {
  ASSERT_EQ(sensor_load(), 0);
  // This refers into sSensorList, so it is used only before the reloads below, which rebuild the
  // list.
  const sensor_t& gyro = sSensorList[1];
  EXPECT_STREQ(gyro.name, "Gyroscope Sensor");
  EXPECT_STREQ(gyro.vendor, "sim");
  EXPECT_STREQ(gyro.stringType, "sim.sensor.4");
  EXPECT_EQ(gyro.handle, 12);
  EXPECT_EQ(gyro.type, 4);
  EXPECT_EQ(gyro.minDelay, 10000);
  EXPECT_EQ(gyro.reserved[0], nullptr);
  // If a reload appended instead, the count would go 8, 12, 16.
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(sensor_load(), 0);
    EXPECT_EQ(sensor_count, 4) << "a reload does not grow the list";
    EXPECT_EQ((int)sSensorList.size(), 4);
    EXPECT_EQ(getSensorId("Proximity"), 3);
  }
}

TEST_F(SensorClient, IdsAreFoundByPartOfTheNameIgnoringCase) {
  ASSERT_EQ(sensor_load(), 0);
  struct id_case {
    const char* name;
    int id;
  } cases[] = {
      {"ACCEL", 0},  {"bmi accelerometer", 0}, {"Sensor", 1},
      {"gyro", 1},   {"proximity sensor", 3},  {"", -1},
      {nullptr, -1}, {"Magnetic", -1},         {"Accelerometer2", -1},
  };
  for (const id_case& c : cases)
    EXPECT_EQ(getSensorId(c.name), c.id) << (c.name ? c.name : "NULL");
}

TEST(Stristr, FindsThePartIgnoringAsciiCase) {
  const char* text = "bmi Accelerometer";
  EXPECT_EQ(stristr(text, "ACC"), text + 4);
  // The first match counts: the r at offset 10, not the last one at 16.
  EXPECT_EQ(stristr(text, "R"), text + 10);
  // The text ends after "meter", so the comparison has to stop at the terminator and not read on
  // for the X.
  EXPECT_EQ(stristr(text, "meterX"), nullptr);
  // Differs from strstr, which finds an empty part at the start of any text; with that rule an
  // empty name would pick sensor 0.
  EXPECT_EQ(stristr(text, ""), nullptr);
  EXPECT_EQ(stristr(nullptr, "a"), nullptr);
  EXPECT_EQ(stristr("", "a"), nullptr);
}

// Three results are kept apart: -19 without a service, -1 for a poll that was refused or lost, and
// 0 for one that simply brought no events.
TEST_F(SensorClient, PollTellsNoServiceFailuresAndNoEventsApart) {
  sensors_event_t events[16];
  EXPECT_EQ(sensor_poll(events, 16), -19) << "before sensor_load";
  ASSERT_EQ(sensor_load(), 0);
  fx_.svc().setPollWaitMs(1);
  EXPECT_EQ(sensor_poll(events, 16), 0);
  fx_.svc().failNext(SimOp::Poll, SimFailure::ResultNotOk);
  EXPECT_EQ(sensor_poll(events, 16), -1);
  fx_.svc().failNext(SimOp::Poll, SimFailure::Transport);
  EXPECT_EQ(sensor_poll(events, 16), -1);

  ASSERT_EQ(sensor_enable("Accel"), 0);
  fx_.svc().push(11, 1, {1.5f, -2.5f, 9.75f});
  // Two events, because the flush sent by sensor_enable queued its completion ahead of the pushed
  // one. That completion has sensor 0 and carries the handle in meta_data.
  ASSERT_EQ(sensor_poll(events, 16), 2);
  EXPECT_EQ(events[0].type, 0) << "the flush completion comes first";
  EXPECT_EQ(events[0].sensor, 0);
  EXPECT_EQ(events[0].meta_data.sensor, 11);
  // By the Android convention version holds the size of sensors_event_t, which is 104 bytes.
  EXPECT_EQ(events[1].version, 104);
  EXPECT_EQ(events[1].sensor, 11);
  EXPECT_EQ(events[1].type, 1);
  EXPECT_EQ(events[1].data[2], 9.75f);
}

TEST_F(SensorClient, EventsOfUnknownTypesAreDroppedNotFatal) {
  ASSERT_EQ(sensor_load(), 0);
  ASSERT_EQ(sensor_enable("Accel"), 0);
  fx_.svc().push(11, 1, {1});
  fx_.svc().push(11, 40, {2});
  fx_.svc().push(11, 65535, {3});
  fx_.svc().push(11, 1, {4});
  LogCapture log;
  sensors_event_t events[16];
  int n = sensor_poll(events, 16);
  ASSERT_EQ(n, 3) << "the flush completion and the two accelerometer events";
  // Dropped events leave no gap: the first and fourth pushes end up side by side at 1 and 2.
  EXPECT_EQ(events[1].data[0], 1.0f);
  EXPECT_EQ(events[2].data[0], 4.0f);
  EXPECT_EQ(log.count("unknown sensor type 40"), 1u);
  EXPECT_EQ(log.count("unknown sensor type 65535"), 1u);
}

TEST_F(SensorClient, EventsBeyondTheCallersArrayAreNotWritten) {
  auto generous = std::make_shared<StubSensorsService>();
  generous->events.assign(9, phone_sensors::Event());
  // A known type, so none of the nine is dropped for its type and only the array limit decides.
  for (auto& e : generous->events) e.sensorType = 1;
  // Set directly, without sensor_load, so that the poll goes to the stub, which hands back more
  // events than were asked for.
  sensor_service = generous;
  sensors_event_t events[5];
  // Fills every byte, so an untouched record shows 0x5a5a5a5a as its version. The fifth record is
  // there only to reveal a write past the four asked for.
  memset(events, 0x5a, sizeof events);
  LogCapture log;
  EXPECT_EQ(sensor_poll(events, 4), 4);
  EXPECT_EQ(events[3].version, 104);
  EXPECT_EQ(events[4].version, 0x5a5a5a5a) << "the record past the count";
  EXPECT_EQ(log.count("5 events beyond the 4 asked for dropped"), 1u);
}

}  // namespace
