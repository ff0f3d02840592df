// sensors.conf: what a good text configures, which lines are refused, and
// the service a whole-program run gets from the phone root's file.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/wait_time.h"
#include "scratch_root.h"
#include "sensors/sim_sensors.h"

namespace phone_sensors {
namespace {

// Feeds configuration texts to sim_sensors_from_text and checks the service that comes out: its
// sensor list, its injected getService failures and the events a poll brings. Refused texts must
// give no service and an error that names the line. The last test goes through the registry and a
// file in a scratch root instead, so the file must be written before the first sensors_get_service
// call.
std::shared_ptr<SimSensorsService> parse(const std::string& text,
                                         std::string* error = nullptr) {
  std::string ignored;
  return sim_sensors_from_text(text.data(), text.size(),
                               error ? error : &ignored);
}

TEST(SimSensorsConfig, ConfiguresSensorsStreamsAndFailures) {
  auto svc = parse(
      "# comment\n"
      "\n"
      "sensor 3 1   bmi Accelerometer  \n"
      "sensor 9 8 Proximity Sensor\n"
      "stream 3 1 once 1.5,-2,3e1\n"
      "get-service-failures 1\n"
      "poll-wait-ms 5\n");
  ASSERT_NE(svc, nullptr);
  std::vector<SensorInfo> list;
  ASSERT_TRUE(svc->getSensorsList(&list).ok);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "bmi Accelerometer");
  EXPECT_EQ(list[0].sensorHandle, 3);
  EXPECT_EQ(list[0].type, 1);
  EXPECT_EQ(list[1].name, "Proximity Sensor");
  // The configured count of 1 is used up by the first answer, so the second succeeds.
  EXPECT_FALSE(svc->answerGetService());
  EXPECT_TRUE(svc->answerGetService());

  Result r;
  svc->activate(3, true, &r);
  std::vector<Event> events;
  // A single poll may end empty before the 1 ms stream has a sample due, so polling repeats, up to
  // 100 times.
  for (int i = 0; i < 100 && events.empty(); i++)
    svc->poll(16, &r, &events, nullptr);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].sensorType, 1);
  // Exact comparison works because 1.5, -2 and 30 (written 3e1) have exact float forms.
  EXPECT_EQ(events[0].u.vec3.x, 1.5f);
  EXPECT_EQ(events[0].u.vec3.y, -2.0f);
  EXPECT_EQ(events[0].u.vec3.z, 30.0f);
}

TEST(SimSensorsConfig, RefusesMalformedLinesNamingThem) {
  struct bad_case {
    const char* what;
    const char* text;
  } cases[] = {
      {"unknown directive", "sensors 1 1 x\n"},
      {"sensor without a name", "sensor 1 1   \n"},
      {"handle not a number", "sensor one 1 x\n"},
      {"handle listed twice", "sensor 1 1 a\nsensor 1 2 b\n"},
      {"stream of an unlisted sensor", "stream 4 10 1,2,3\n"},
      {"stream without samples", "sensor 1 1 a\nstream 1 10 once\n"},
      {"period zero", "sensor 1 1 a\nstream 1 0 1\n"},
      {"empty value", "sensor 1 1 a\nstream 1 10 1,,3\n"},
      {"value not a number", "sensor 1 1 a\nstream 1 10 1,x\n"},
      {"seventeen values",
       "sensor 1 1 a\nstream 1 10 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n"},
      {"infinite value", "sensor 1 1 a\nstream 1 10 inf\n"},
      {"failure count missing", "get-service-failures\n"},
  };
  for (const bad_case& c : cases) {
    std::string error;
    EXPECT_EQ(parse(c.text, &error), nullptr) << c.what;
    // rfind with position 0 can match only at the start, so this is a prefix test: 0 when the
    // error begins with "line ", npos otherwise.
    EXPECT_EQ(error.rfind("line ", 0), 0u) << c.what << ": " << error;
  }
}

// Runs once per process: the registry reads the file at the first ask.
TEST(SimSensorsConfig, TheRootsFileConfiguresTheDefaultService) {
  ScratchRoot root;
  root.write(SIM_SENSORS_CONF,
             "get-service-failures 1\nsensor 5 6 sim pressure\n"
             "stream 5 1 1013.25\npoll-wait-ms 1\n");
  sim_sensors_install(nullptr);
  EXPECT_EQ(sensors_get_service("default"), nullptr) << "the one failure";
  std::shared_ptr<ISensors> svc = sensors_get_service("default");
  ASSERT_NE(svc, nullptr);
  EXPECT_EQ(sensors_get_service("default"), svc) << "read once, kept";
  Result r;
  svc->activate(5, true, &r);
  // While the hold file is there the sensors give nothing.
  root.write(SIM_SENSORS_HOLD, "");
  std::vector<Event> events;
  // The stream has a 1 ms period and is already on, so without the hold file samples would soon
  // fall due during these polls.
  for (int i = 0; i < 5; i++) {
    svc->poll(16, &r, &events, nullptr);
    EXPECT_TRUE(events.empty());
  }
  unlink(root.host(SIM_SENSORS_HOLD).c_str());
  for (int i = 0; i < 1000 && events.empty(); i++)
    svc->poll(16, &r, &events, nullptr);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].u.scalar, 1013.25f);
  svc->activate(5, false, &r);
  // All three asks are journaled, including the one answered with null; the many polls leave no
  // line in this file.
  EXPECT_EQ(root.read(SIM_SENSORS_JOURNAL),
            "getService\ngetService\ngetService\nactivate 5 1\nactivate 5 0\n");
}

}  // namespace
}  // namespace phone_sensors
