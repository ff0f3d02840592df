# The sensor test items and the sensor-hub calibrations, on the shared
# sensor HAL client.
target_sources(dorvanta_core PRIVATE
  sensor_item_common.cpp
  sensor_axis_tests.cpp
  sensor_magnetic_test.cpp
  sensor_light_test.cpp
  sensor_pressure_test.cpp
  sensor_cali_hub.cpp
  sensor_cali_common.cpp
  sensor_cali_items.cpp
  sensor_cali_proximity.cpp)
target_link_libraries(dorvanta_core PUBLIC dorvanta_sensor_client)

phone_test(dorvanta_sensor_items_test
  SOURCES tests/sensor_items_test.cpp tests/sensor_cali_test.cpp
  LIBS dorvanta_core graphics_memory_backend phone_devices_sim phone_scratch_root
  THREADS)
target_include_directories(dorvanta_sensor_items_test PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/common/tests)

# The simulated phone's sensors: their layout pieces lay them into a fresh
# folder of the build tree, then the test reads them.
set(_sensor_root ${CMAKE_BINARY_DIR}/sensor-sample-root)
add_test(NAME sensor_sample_layout
  COMMAND sh -c "rm -rf '${_sensor_root}' && bash '${PROJECT_SOURCE_DIR}/sim/lay-out-phone.sh' '${_sensor_root}' >/dev/null")
set_tests_properties(sensor_sample_layout PROPERTIES FIXTURES_SETUP sensor_sample TIMEOUT 60)
add_executable(dorvanta_sample_sensors_test tests/sample_sensors_test.cpp)
target_link_libraries(dorvanta_sample_sensors_test PRIVATE dorvanta_core GTest::gtest GTest::gtest_main)
gtest_discover_tests(dorvanta_sample_sensors_test DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED sensor_sample
  ENVIRONMENT SENSOR_SAMPLE_ROOT=${_sensor_root})
