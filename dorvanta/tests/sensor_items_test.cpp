// The five sensor test items run through the UI against scripted sensors:
// the verdict, what is stored, the rows drawn and the sensors switched off.
#include <gtest/gtest.h>

#include "sensor_item_fixture.h"

namespace {

using phone_sensors::SimSample;

// Rows of the accelerometer and gyroscope screens: info 2, two lines, the
// axes on 5, 6 and 7, the verdict on 8.
const int kAxisRows[3] = {5, 6, 7};
const int kAxisVerdictRow = 8;

// The samples are streamed in order; verdict 1 is a pass and 2 a failure.
struct axis_case {
  const char* what;
  std::vector<SimSample> samples;
  int verdict;
};

class SensorItems : public SensorItemTest {};

// An axis that has once gone beyond the limit stays passed: in the first case each reading
// satisfies a single axis, yet the item passes. The comparison is strict and ignores the sign, so
// 8.6 and -9 count while 8.5 and -8.5 do not.
TEST_F(SensorItems, AccelerometerPassesOnlyBeyond85OnEveryAxis) {
  const axis_case cases[] = {
      {"each axis beyond 8.5 in turn",
       {{9, 0, 0}, {0, -9, 0}, {0, 0, 8.6f}},
       1},
      {"all at once, negative", {{-9.8f, -9.8f, -9.8f}}, 1},
      {"exactly 8.5 never passes",
       {{8.5f, -8.5f, 8.5f}, {-8.5f, 8.5f, -8.5f}},
       2},
      {"two axes only", {{9, 0, 0}, {0, 9, 0}}, 2},
  };
  for (const axis_case& c : cases) {
    SCOPED_TRACE(c.what);
    result_store_reset();
    svc().stream(H_ACCEL, c.samples, 1);
    // Drops the calls of the previous case, so that the switch calls compared below belong to this
    // run alone.
    svc().clearJournal();
    // No keys are given, so the failing cases also have to end by themselves; an item that waited
    // for the operator would come back as -100.
    EXPECT_EQ(run(test_asensor_start), c.verdict);
    EXPECT_EQ(stored(31), c.verdict);
    EXPECT_TRUE(row_shows(kAxisVerdictRow, c.verdict == 1 ? kGreen : kRed));
    // The axis rows are green in the failing cases too; only the verdict row depends on the
    // result.
    for (int a = 0; a < 3; a++) EXPECT_TRUE(row_shows(kAxisRows[a], kGreen));
    EXPECT_EQ(switch_calls(),
              (std::vector<std::string>{"activate 11 1", "activate 11 0"}));
  }
}

TEST_F(SensorItems, GyroscopeNeedsAFlushAReferenceAndFourRadPerSecond) {
  // A reading without a zero serves as the reference, and an axis passes when it differs from that
  // and its size is at least 4. The values 5, -5, 5 are large enough but are the reference
  // themselves. In the last case 6, 0, 6 is skipped because of its zero, 1, 1, 1 becomes the
  // reference and 6, 6, 6 passes.
  const axis_case cases[] = {
      {"reference, then 4 on every axis", {{1, 1, 1}, {4, -4, 4.5f}}, 1},
      {"3.9 does not pass", {{1, 1, 1}, {3.9f, -3.9f, 3.9f}}, 2},
      {"equal to the reference does not pass", {{5, -5, 5}}, 2},
      {"a zero value is no reference", {{6, 0, 6}, {1, 1, 1}, {6, 6, 6}}, 1},
  };
  for (const axis_case& c : cases) {
    SCOPED_TRACE(c.what);
    svc().stream(H_GYRO, c.samples, 1);
    EXPECT_EQ(run(test_gsensor_start), c.verdict);
    EXPECT_EQ(stored(34), c.verdict);
  }
}

TEST_F(SensorItems, GyroscopeReadingsBeforeTheFlushCompletionNeverPass) {
  // Queued while the sensor is off, they come before the flush completion.
  svc().push(H_GYRO, 4, {1, 1, 1});
  // After a reference of 1, 1, 1 this reading would pass on every axis if it counted, so the
  // failure shows that both were ignored.
  svc().push(H_GYRO, 4, {9, 9, 9});
  EXPECT_EQ(run(test_gsensor_start), 2);
  EXPECT_EQ(stored(34), 2);
}

TEST_F(SensorItems, MagneticPassesWhenEveryAxisMovesFromTheFirstReading) {
  // The axes move by 30, -30 and 25 from the first reading, which is enough in either direction.
  svc().stream(H_MAGNETIC, {{10, 10, 10}, {40, -20, 35}}, 1);
  EXPECT_EQ(run(test_msensor_start), 1);
  EXPECT_EQ(stored(32), 1);
  EXPECT_TRUE(row_shows(12, kGreen)) << "测试成功!";
  EXPECT_EQ(switch_calls(),
            (std::vector<std::string>{"activate 12 1", "activate 12 0"}));
}

TEST_F(SensorItems, MagneticWithoutDataFailsAfterFiveSeconds) {
  // Nothing is streamed and no key is given, so the failure can come only from the item's own time
  // limit.
  EXPECT_EQ(run(test_msensor_start), 2);
  EXPECT_EQ(stored(32), 2);
}

TEST_F(SensorItems, MagneticDataThatNeverMovesWaitsForTheOperator) {
  // The axes move by 2, 5 and 19, which is not enough for a pass. But data did arrive, so the time
  // limit for a silent sensor must not fail the item either.
  svc().stream(H_MAGNETIC, {{10, 10, 10}, {12, 15, 29}}, 1);
  std::future<int> f = start(test_msensor_start);
  // The events have to be in before the long wait starts; otherwise a slow start could look like a
  // sensor without data.
  EXPECT_TRUE(svc().waitForDelivered(3, 10000));
  // Well past the 5 s (scaled) of the alarm, nothing decided by itself.
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(4 * phone_wait_ms(5000))),
            std::future_status::timeout);
  // The power key is the operator's fail; while the item is undecided, it decides the verdict.
  EXPECT_TRUE(key_when_waiting(KEY_CODE_POWER));
  EXPECT_EQ(result_of(f), 2);
  EXPECT_EQ(stored(32), 2);
  EXPECT_TRUE(row_shows(6, kWhite)) << "unmoved axes stay white";
}

TEST_F(SensorItems, MagneticEndedEarlyLeavesNothingToFireLater) {
  // The key ends the item long before its 5 s alarm is due, so the alarm is still pending at that
  // moment and has to be cancelled.
  EXPECT_EQ(run(test_msensor_start, {KEY_CODE_VOLUMEDOWN}), 1);
  EXPECT_EQ(stored(32), 1);
  // One key-wait slice is 40 times the alarm's 5 s: a late fail would be
  // taken here instead of the time-out.
  ASSERT_GE(phone_wait_ms(KEY_WAIT_SLICE_MS), 4 * phone_wait_ms(5000));
  // A time-out proves that the queue stayed empty, since a late alarm would have ended this wait
  // with something else.
  EXPECT_EQ(ui_wait_key(), KEY_WAIT_TIMEOUT);
}

TEST_F(SensorItems, LightAndProximityPassAfterTwoTogglesAndFiveLightChanges) {
  // Proximity starts out as 1, so 0 and then 1 are two toggles. The first light value already
  // counts as a change, which makes five changes out of five values.
  svc().stream(H_PROXIMITY, {{0}, {1}}, 1);
  svc().stream(H_LIGHT, {{10}, {20}, {30}, {40}, {50}}, 1);
  EXPECT_EQ(run(test_lsensor_start), 1);
  EXPECT_EQ(stored(35), 1);
  EXPECT_TRUE(row_shows(4, kGreen)) << "proximity row";
  EXPECT_TRUE(row_shows(5, kGreen)) << "light row";
  EXPECT_TRUE(row_shows(7, kGreen)) << "测试成功!";
  std::vector<std::string> calls = switch_calls();
  // Proximity is switched on first and also off first, so the order here is not the nested one of
  // the automatic proximity calibration.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"activate 15 1", "activate 14 1",
                                      "activate 15 0", "activate 14 0"}));
}

TEST_F(SensorItems, LightAndProximityNeedMoreThanOneToggleAndFiveChanges) {
  struct light_case {
    const char* what;
    // Proximity 1 then 0 is only one toggle. In the second case the step from 40 to 40.5 is too
    // small to count, which leaves four light changes. Each case meets one of the two conditions
    // and misses the other.
    std::vector<SimSample> proximity, light;
  } cases[] = {
      // A far value of 1 is no change from the starting state.
      {"one toggle", {{1}, {0}}, {{10}, {20}, {30}, {40}, {50}}},
      {"four light changes", {{0}, {1}}, {{10}, {20}, {30}, {40}, {40.5f}}},
  };
  for (const light_case& c : cases) {
    SCOPED_TRACE(c.what);
    svc().stream(H_PROXIMITY, c.proximity, 1, false);
    svc().stream(H_LIGHT, c.light, 1, false);
    size_t before = svc().delivered();
    std::future<int> f = start(test_lsensor_start);
    // The delivered count runs on across cases, hence the starting value. The 2 stands for the
    // flush completions of the two sensors: with two proximity and five light samples, nine events
    // must be judged before the key is pressed.
    EXPECT_TRUE(all_judged(before + 2 + c.proximity.size() + c.light.size()));
    EXPECT_TRUE(key_when_waiting(KEY_CODE_POWER));
    EXPECT_EQ(result_of(f), 2);
    EXPECT_EQ(stored(35), 2);
  }
}

TEST_F(SensorItems, LightValuesBeforeBothFlushesDoNotCount) {
  for (float lux : {10, 20, 30, 40, 50, 60}) svc().push(H_LIGHT, 5, {lux});
  svc().push(H_PROXIMITY, 8, {0});
  svc().push(H_PROXIMITY, 8, {1});
  std::future<int> f = start(test_lsensor_start);
  // Six light values, two proximity values and two flush completions make ten. The values alone
  // would be enough for a pass, so an undecided item shows that they were dropped.
  EXPECT_TRUE(all_judged(10));
  EXPECT_TRUE(key_when_waiting(KEY_CODE_BACK));
  EXPECT_EQ(result_of(f), 0);
  EXPECT_EQ(stored(35), 0);
}

TEST_F(SensorItems, PressurePassesOnAPlausibleNewValue) {
  // Both values lie just outside the range, one at each end. The final false keeps the stream from
  // going on after them.
  svc().stream(H_PRESSURE, {{899.9f}, {1100.1f}}, 1, false);
  std::future<int> f = start(test_psensor_start);
  EXPECT_TRUE(all_judged(2));
  EXPECT_TRUE(key_when_waiting(KEY_CODE_POWER));
  EXPECT_EQ(result_of(f), 2) << "outside 900..1100";
  EXPECT_TRUE(row_shows(4, kRed));

  svc().stream(H_PRESSURE, {{1000}}, 1, false);
  EXPECT_EQ(run(test_psensor_start), 1) << "the first plausible value";
  EXPECT_EQ(stored(36), 1);
  EXPECT_TRUE(row_shows(4, kGreen));
  EXPECT_TRUE(row_shows(6, kGreen)) << "测试成功!";

  // The last value is kept from the run before: a repeat is no change.
  result_store_reset();
  size_t before = svc().delivered();
  f = start(test_psensor_start);
  // One more event than before is the repeated 1000. Waiting until it is judged makes sure the key
  // does not end the item before the value was seen.
  EXPECT_TRUE(all_judged(before + 1));
  EXPECT_TRUE(key_when_waiting(KEY_CODE_POWER));
  EXPECT_EQ(result_of(f), 2);
  // The 1000 is again no change, but 1000.5 is: half a unit counts here, while it does not for
  // light.
  svc().stream(H_PRESSURE, {{1000}, {1000.5f}}, 1, false);
  EXPECT_EQ(run(test_psensor_start), 1);
}

struct unusable_case {
  const char* what;
  test_start_fn item;
  int case_id;
  int message_row;  // the row after the information lines
};

// The message row is 4 for the magnetic item because its screen has one more information line than
// the others.
const unusable_case kItems[] = {
    {"accelerometer", test_asensor_start, 31, 3},
    {"magnetic", test_msensor_start, 32, 4},
    {"gyroscope", test_gsensor_start, 34, 3},
    {"light and proximity", test_lsensor_start, 35, 3},
    {"pressure", test_psensor_start, 36, 3},
};

TEST_F(SensorItems, WithoutTheServiceEachItemEndsUndecidedAndRetriesTheLoad) {
  for (const unusable_case& c : kItems) {
    SCOPED_TRACE(c.what);
    // Set again for every item, because a failed load leaves senloaded at -1 and the next item
    // tries once more.
    svc().failGetService(10);
    EXPECT_EQ(run(c.item), 0);
    EXPECT_EQ(stored(c.case_id), 0);
    EXPECT_TRUE(row_shows(c.message_row, kRed)) << "打开传感器失败!!!";
    EXPECT_EQ(senloaded, -1);
  }
  svc().stream(H_ACCEL, {{9, 9, 9}}, 1);
  EXPECT_EQ(run(test_asensor_start), 1) << "the next item loads again";
  EXPECT_EQ(senloaded, 0);
}

TEST_F(SensorItems, AnUnconfiguredOrMissingSensorEndsUndecided) {
  for (const unusable_case& c : kItems) {
    SCOPED_TRACE(c.what);
    config_reset();  // every role without a name
    // Without a configured name an item must not switch any sensor, so the journal has to be empty
    // apart from this run's calls.
    svc().clearJournal();
    EXPECT_EQ(run(c.item), 0);
    EXPECT_EQ(stored(c.case_id), 0);
    EXPECT_TRUE(switch_calls().empty());
  }
  // Proximity is found and switched on before the light sensor turns out to be missing. The item
  // then has to switch proximity off again, although it never got to run.
  strcpy(g_config.sensor_name_table[SENSOR_ROLE_PXY], "Proximity");
  strcpy(g_config.sensor_name_table[SENSOR_ROLE_LUX], "Ambient");
  svc().clearJournal();
  EXPECT_EQ(run(test_lsensor_start), 0) << "the light sensor is missing";
  EXPECT_EQ(switch_calls(),
            (std::vector<std::string>{"activate 15 1", "activate 15 0"}));
}

TEST_F(SensorItems, AFailingPollEndsTheWorkers) {
  // Loading here uses up the load's own probe poll, and senloaded = 0 tells the item that no load
  // is needed. Otherwise the failure set up next would hit the probe instead of the item's worker.
  ASSERT_EQ(sensor_load(), 0);
  senloaded = 0;
  svc().failNext(SimOp::Poll, phone_sensors::SimFailure::Transport);
  svc().stream(H_ACCEL, {{9, 9, 9}}, 1);
  EXPECT_EQ(run(test_asensor_start), 2) << "the axis tests fail at once";
  svc().failNext(SimOp::Poll, phone_sensors::SimFailure::ResultNotOk);
  svc().stream(H_PRESSURE, {{1000}}, 1);
  std::future<int> f = start(test_psensor_start);
  // The probe of the load, the accelerometer's poll, the pressure's.
  EXPECT_TRUE(svc().waitForCallCount(SimOp::Poll, 3, 10000));
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(phone_wait_ms(5000))),
            std::future_status::timeout)
      << "the worker ended without a verdict";
  // With the worker gone no reading can decide any more, but the operator's pass still does.
  EXPECT_TRUE(key_when_waiting(KEY_CODE_VOLUMEDOWN));
  EXPECT_EQ(result_of(f), 1) << "the others wait for the operator";
}

}  // namespace
