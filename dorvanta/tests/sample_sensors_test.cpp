// The simulated phone's sensors and sensor hub as their layout piece writes
// them: every sensor the configuration names is listed and reports values,
// and the hub calibrates.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "config_file.h"
#include "platform/phone_root.h"
#include "sensor_cali_hub.h"
#include "sensor_client.h"
#include "sensors/sim_sensors.h"

namespace {

// A path that cannot be opened gives an empty string, not an error, so a missing file shows only
// in what the caller's parser makes of empty text.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SampleSensors, EveryConfiguredSensorIsListedAndReports) {
  const char* root = getenv("SENSOR_SAMPLE_ROOT");
  ASSERT_NE(root, nullptr);
  std::string conf = read_all(std::string(root) + "/vendor/etc/PCBA.conf");
  ASSERT_EQ(parse_config_text(conf.data(), conf.size()), 0);
  std::string sensors = read_all(std::string(root) + SIM_SENSORS_CONF);
  std::string error;
  auto svc = phone_sensors::sim_sensors_from_text(sensors.data(),
                                                  sensors.size(), &error);
  ASSERT_NE(svc, nullptr) << error;
  phone_sensors::sim_sensors_install(svc);
  // The load comes after the install because it has to find the simulated service in place.
  ASSERT_EQ(sensor_load(), 0);
  for (int role :
       {SENSOR_ROLE_ACC, SENSOR_ROLE_PXY, SENSOR_ROLE_LUX,
        SENSOR_ROLE_GYROSCOPE, SENSOR_ROLE_MAGNETIC, SENSOR_ROLE_PRESSURE}) {
    // The result is an error when negative and otherwise an index into sSensorList, whose type
    // field identifies this sensor's events below.
    int id = sensor_enable(g_config.sensor_name_table[role]);
    ASSERT_GE(id, 0) << g_config.sensor_name_table[role];
    sensors_event_t events[16];
    bool reported = false;
    // At most 200 polls of up to 16 events each. Events of another type are ignored, and a poll
    // that returns zero or less only uses up one attempt.
    for (int i = 0; i < 200 && !reported; i++) {
      int n = sensor_poll(events, 16);
      for (int e = 0; e < n; e++)
        reported = reported || events[e].type == sSensorList[id].type;
    }
    EXPECT_TRUE(reported) << g_config.sensor_name_table[role];
    sensor_disable(g_config.sensor_name_table[role]);
  }
  EXPECT_GE(getSensorId("Light Sensor"), 0);
  EXPECT_GE(getSensorId("Proximity Sensor"), 0);
  // The service and the client state outlive a test, so both are cleared for the next one.
  phone_sensors::sim_sensors_install(nullptr);
  sensor_client_reset();
}

TEST(SampleSensors, TheHubCalibratesEverySensorType) {
  const char* root = getenv("SENSOR_SAMPLE_ROOT");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(phone_root_use(root), 0);
  // The second argument is true for type 8 alone; the verdict 1 means success.
  for (int type : {1, 2, 4, 8})
    EXPECT_EQ(cali_calibrate(type, type == 8, nullptr), 1) << type;
}

}  // namespace
