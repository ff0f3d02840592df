// What the sensor test items and the sensor-hub calibrations share: the
// client's load state, their screen's opening lines, the time helpers and
// their common end.
#pragma once

#include <stdint.h>

#include "common/sensor_client.h"

// The sensor client's load state: -1 until an item loads the client, then
// sensor_load()'s result (a failed load is tried again by the next item).
// Read and written by items on the main thread only.
extern int senloaded;

// Events a worker takes per poll.
#define SENSOR_POLL_EVENTS 16

// Texts every sensor screen may show.
#define TEXT_SENSOR_INFO "传感器设备信息:"
#define TEXT_SENSOR_WAIT_OPEN "请等待传感器打开..."
#define TEXT_SENSOR_OPEN_FAILED "打开传感器失败!!!"
#define TEXT_TEST_PASSED "测试成功!"
#define TEXT_TEST_FAILED "测试失败!"

// Clears the screen, draws `title` and "传感器设备信息:" in white on row 2,
// then `info` (NULL: nothing) on the next row. Returns the next free row.
int sensor_screen_open(const char* title, const char* info);

// When senloaded is negative: "请等待传感器打开..." on `row`, flipped, the
// client loaded (its result kept in senloaded), the row cleared again.
// Returns senloaded.
int sensor_load_once(int row);

// "打开传感器失败!!!" in red on `row`, flipped; returns the next row.
int sensor_show_open_failed(int row);

// "测试成功!" in green on `row`, flipped.
void sensor_show_passed(int row);

// A worker's poll of up to `count` events: sensor_poll's result, a failure
// logged under the worker's name `who`.
int sensor_worker_poll(const char* who, sensors_event_t* events, int count);

// Waits `ms` of real time, scaled with phone_wait_ms.
void sensor_wait_ms(long ms);

// The monotonic clock in milliseconds.
long sensor_now_ms(void);

// The items' common end: save_result(case_id, verdict) (only 1 and 2 are
// kept), 500 ms, the verdict returned.
int sensor_item_finish(uint8_t case_id, int verdict);

// Every sensor item and calibration back to its state at program start,
// senloaded included (tests).
void sensor_items_reset(void);

// Per-module resets that sensor_items_reset() calls.
void axis_tests_reset(void);
void msensor_reset(void);
void lsensor_reset(void);
void psensor_reset(void);
void sensor_cali_reset(void);

// The items' worker threads (no argument) and display helpers.
void* asensor_thread(void*);
void* gsensor_thread(void*);
void* msensor_thread(void*);
void* Msensor_show(void*);
void* lsensor_thread(void*);
void lsensor_show(void);
void* psensor_thread(void*);
