// The auto-test server's build of the sensor client: -1 for a poll without
// a service, a failed list call that leaves the list as it was, and one
// connection for every later load.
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
  // Later loads keep the connection and rebuild the list, never append.
  fx.svc().failGetService(10);
  for (int i = 0; i < 3; i++) ASSERT_EQ(sensor_load(), 0);
  EXPECT_EQ(sensor_count, 2);
  size_t get_service = 0;
  for (const SimCall& c : fx.svc().journal())
    if (c.op == SimOp::GetService) get_service++;
  EXPECT_EQ(get_service, 1u) << "connected once";
}

}  // namespace
