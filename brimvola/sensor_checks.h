// The headless sensor checks of command 21's sub-command 0x20: each one
// switches its sensor on, lets a worker thread read it for a bounded
// window, switches it off and returns 0 (pass) or 1 (fail). The values
// read are left in sensor_state and the kept values (sensor_access.h).
#pragma once

int test_asensor_start(void);  // accelerometer (1.9 s)
int test_lsensor_start(void);  // light or proximity by sensor_state.lmode
int test_gsensor_start(void);  // gyroscope (2 s)
int test_msensor_start(void);  // magnetic field (2 s)
int test_psensor_start(void);  // pressure (2 s)
