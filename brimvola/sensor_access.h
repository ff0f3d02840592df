// Command 21's access to the sensors (through the shared sensor client):
// finding a sensor by type, switching it, polling it, and the short-lived
// worker thread each check runs beside the main thread. A worker stops
// cooperatively: its polls are bounded, and it looks at its stop flag
// between them.
#pragma once

#include <sensors/sensor_records.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <pthread.h>

#define SENSOR_EVENT_BUFFER 16

// Values kept for the life of the process (every check reads them).
extern int light_value;      // lux, truncated; -1 until a reading came
extern int proximity_value;  // distance, truncated; -1 until a reading came
extern int asensor_pass;     // 1 until the first accelerometer event, then 0

struct brim_sensor_state {
  sensors_event_t events[SENSOR_EVENT_BUFFER];  // the last poll's events
  sensors_event_t last_accel;                   // the last accelerometer event
  sensors_event_t accel_snapshot;  // what the accelerometer check last saw
  int lmode;                       // 1 light, 2 proximity
  // The measurement of the last 0x20 check (last run wins).
  unsigned char sign[3];  // 1 when the axis is negative
  int magnitude[3];       // |value| (x 1000 for the accelerometer)
  unsigned char status;   // the magnetometer's status byte
  int pressure;           // hPa x 1000
};

extern brim_sensor_state sensor_state;

// Back to the start values, the kept values included (tests).
void sensor_state_reset(void);

// A number of a sensor's event as a whole int: truncated toward 0, 0 for
// not a number, the end of int for what lies beyond it.
int sensor_whole(double v);

// The type of the first listed sensor of `type`, with its handle and list
// index; -1 when none is listed.
int SKD_sensorgetid(int type, int* tmp_handle, int* tmp_sensorid);
// Switches the sensor `handle` on or off and waits 100 ms: 0, or -1 when
// the service refused.
int SKD_sensorActivate(int handle, int on);
// One poll of up to 16 events into sensor_state.events, each handled (the
// kept values updated); the event count, negative on failure.
int SKD_sensorGetdata(void);

// Whether a sensor of `type` can be switched on, polled and switched off:
// 0, else -1.
int sensorActivate(int type);
// Nothing to close: 0.
int sensorClose(void);

// A check's thread and the flags it shares with the main thread.
struct sensor_worker {
  pthread_t thread{};
  bool started = false;
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;              // under mutex: the body returned
  std::atomic<bool> stop{false};  // the main thread asks it to end
  std::atomic<bool> run{true};    // the repeated checks' run flag
  std::atomic<int> result{1};     // what the body found
  int arg = 0;                    // the check's parameter (a type)
  void (*body)(sensor_worker*) = nullptr;
};

// Starts body(w) on a thread of its own; false when none could start.
bool sensor_worker_start(sensor_worker* w, void (*body)(sensor_worker*));
// Waits until the body returned or `real_ms` (scaled) passed; true when it
// returned.
bool sensor_worker_wait(sensor_worker* w, long real_ms);
// Asks the body to end and joins it (its polls are bounded).
void sensor_worker_stop(sensor_worker* w);
// A poll that waits for events: SKD_sensorGetdata again while it gets none
// and the worker is not asked to stop. The event count, negative on
// failure, 0 when asked to stop first.
int sensor_worker_poll(sensor_worker* w);
