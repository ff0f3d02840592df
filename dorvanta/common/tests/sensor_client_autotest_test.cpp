// The auto-test server's build of the sensor client: -1 for a poll without
// a service, and a failed list call that leaves the list as it was.
#include <gtest/gtest.h>

#include "scratch_root.h"
#include "sensor_fixture.h"

namespace {

TEST(AutotestSensorClient, DiffersOnlyWhereTheServerNeedsIt) {
  ScratchRoot root;
  SensorServiceFixture fx;
  fx.svc().setSensors({SimSensorsService::makeSensor(3, 1, "accel"),
                       SimSensorsService::makeSensor(4, 5, "light")});
  sensors_event_t events[16];
  EXPECT_EQ(sensor_poll(events, 16), -1) << "no service yet";
  ASSERT_EQ(sensor_load(), 0);
  EXPECT_EQ(sensor_count, 2);
  fx.svc().failNext(SimOp::GetSensorsList,
                    phone_sensors::SimFailure::Transport);
  EXPECT_EQ(sensor_load(), 0);
  EXPECT_EQ(sensor_count, 2) << "the list stays";
  EXPECT_EQ(getSensorId("light"), 1);
}

}  // namespace
