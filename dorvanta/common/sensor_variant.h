// Where the sensor client differs between the two programs: each program
// links one definition of sensor_variant (sensor_variant_factory.cpp or
// sensor_variant_autotest.cpp).
#pragma once

struct sensor_client_variant {
  int poll_without_service;    // sensor_poll's answer while not connected
  bool list_failure_is_fatal;  // a failed getSensorsList call ends the process
  // A connected service is kept by later sensor_load calls, which then only
  // rebuild the list (the auto-test server loads on every sensor command).
  bool keep_connection;
};

extern const sensor_client_variant sensor_variant;
