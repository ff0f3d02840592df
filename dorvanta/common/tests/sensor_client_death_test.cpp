// Calls whose failure the client cannot carry on from end the process with
// the fatal record of handleHidlDeath.
#include <gtest/gtest.h>

#include "scratch_root.h"
#include "sensor_fixture.h"

namespace {

using phone_sensors::SimFailure;

// Each test starts with one listed sensor but no connection, so it calls sensor_load itself.
// EXPECT_DEATH runs its statement in a child process, and the test's own process lives on to check
// the message.
class SensorClientDeath : public ::testing::Test {
 protected:
  void SetUp() override {
    fx_.svc().setSensors({SimSensorsService::makeSensor(3, 1, "accel")});
  }
  ScratchRoot root_;
  SensorServiceFixture fx_;
};

TEST_F(SensorClientDeath, AFailedListCallEndsTheProcess) {
  fx_.svc().failNext(SimOp::GetSensorsList, SimFailure::Transport);
  EXPECT_DEATH(sensor_load(),
               "Abort due to ISensors hidl service failure, detail: simulated "
               "transport failure of getSensorsList\\.");
}

TEST_F(SensorClientDeath, AFailedActivateCallEndsTheProcess) {
  // The list is loaded before the failure is armed, so the death can only come from sensor_enable.
  ASSERT_EQ(sensor_load(), 0);
  fx_.svc().failNext(SimOp::Activate, SimFailure::Transport);
  EXPECT_DEATH(sensor_enable("accel"),
               "Abort due to ISensors hidl service failure, detail: simulated "
               "transport failure of activate\\.");
}

TEST_F(SensorClientDeath, ARefusedActivateIsNotFatal) {
  ASSERT_EQ(sensor_load(), 0);
  fx_.svc().failNext(SimOp::Activate, SimFailure::ResultNotOk);
  // Flush and batch are made to fail as well: sensor_enable must still return the index 0,
  // whatever becomes of those two calls.
  fx_.svc().failNext(SimOp::Flush, SimFailure::Transport);
  fx_.svc().failNext(SimOp::Batch, SimFailure::Transport);
  EXPECT_EQ(sensor_enable("accel"), 0) << "only the transport of activate";
}

TEST(HandleHidlDeath, LogsTheDetailAsAFatalRecord) {
  EXPECT_DEATH(handleHidlDeath("dead object"),
               "Abort due to ISensors hidl service failure, detail: dead "
               "object\\.");
}

}  // namespace
