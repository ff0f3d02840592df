// The headless sensor checks and their threads.
#include "sensor_checks.h"

#include <math.h>
#include <string.h>
#include <unistd.h>

#include "brim_log.h"
#include "platform/wait_time.h"
#include "sensor_access.h"
#include "sensor_client.h"

namespace {

const long kRunWindowMs = 1900;   // accelerometer, light, proximity
const long kRunGraceMs = 100;     // after the run flag is cleared
const long kPollWindowMs = 2000;  // gyroscope, magnetometer, pressure
const long kSettleUs = 200;

enum { LMODE_LIGHT = 1, LMODE_PROXIMITY = 2 };

// Finds the sensor of `type` and switches it on; false when none is
// listed (the caller logs why).
bool open_sensor(int type, int* handle) {
  int index = -1;
  if (SKD_sensorgetid(type, handle, &index) < 0) return false;
  SKD_sensorActivate(*handle, 1);
  return true;
}

// Runs body on a worker for `window_ms`, then stops and joins it; true
// when it ended by itself within the window.
bool run_for(sensor_worker* w, void (*body)(sensor_worker*), long window_ms) {
  if (!sensor_worker_start(w, body)) return false;
  // Read before the stop below: a body that ends only because it was told to stop still counts as
  // not having ended in time. A thread that could not start gives the same false.
  bool ended = sensor_worker_wait(w, window_ms);
  sensor_worker_stop(w);
  return ended;
}

// The repeated checks: a run flag for `kRunWindowMs`, a short grace, then
// the stop.
void run_repeated(sensor_worker* w, void (*body)(sensor_worker*)) {
  if (!sensor_worker_start(w, body)) return;
  // If the body finishes early, done stays true and both waits return at once. Otherwise clearing
  // run lets the loop leave after its current poll, and stop with the join covers one that takes
  // longer than the grace.
  sensor_worker_wait(w, kRunWindowMs);
  w->run = false;
  sensor_worker_wait(w, kRunGraceMs);
  sensor_worker_stop(w);
}

void keep_axes(const float* v, int scale) {
  for (int i = 0; i < 3; i++) {
    // Sign and size are kept apart: -9.81 with scale 1000 gives sign 1 and magnitude 9810. The
    // fraction left after scaling is cut off, so -42.7 with scale 1 gives 42.
    sensor_state.sign[i] = v[i] < 0 ? 1 : 0;
    sensor_state.magnitude[i] = sensor_whole(fabs((double)v[i]) * scale);
  }
}

bool accel_moved(void) {
  const sensors_vec_t& a = sensor_state.last_accel.acceleration;
  const sensors_vec_t& s = sensor_state.accel_snapshot.acceleration;
  // An exact comparison, so the smallest change on one axis is enough. The snapshot starts as
  // zeros and is kept between runs, so a new run compares with what the previous one last saw.
  return a.x != s.x || a.y != s.y || a.z != s.z;
}

void asensor_thread(sensor_worker* w) {
  while (w->run && !w->stop) {
    // A failed poll ends the thread, while an empty one goes round again. w->result is not touched
    // here: the verdict travels through asensor_pass, which handle_event clears.
    if (SKD_sensorGetdata() < 0) return;
    if (accel_moved()) {
      sensor_state.accel_snapshot = sensor_state.last_accel;
      return;
    }
  }
  BLOGD("aasensor_thread end ");
}

int lsensor_value(int mode) {
  return mode == LMODE_PROXIMITY ? proximity_value : light_value;
}

void lsensor_thread(sensor_worker* w) {
  // Taken before the first poll, so it may come from an earlier run. If 120 was kept and the
  // sensor reports 120 again, that is no change and the loop goes on until run is cleared;
  // test_lsensor_start still passes, because 120 is not -1.
  int last = lsensor_value(w->arg);
  while (w->run && !w->stop) {
    if (SKD_sensorGetdata() < 0) return;
    if (lsensor_value(w->arg) != last) {
      w->result = 0;
      return;
    }
  }
  BLOGD("lsensor_thread end ");
}

void gsensor_thread(sensor_worker* w) {
  int n = sensor_worker_poll(w);
  if (n < 0) {
    BLOGE("bbat == poll() failed");
    w->result = 1;
    return;
  }
  // The result keeps its starting value of 1.
  if (n == 0) return;  // stopped
  // These flags limit the log to one line per axis and batch; the result below does not depend on
  // them.
  bool x_pass = false, y_pass = false, z_pass = false;
  for (int i = 0; i < n; i++) {
    const sensors_event_t& ev = sensor_state.events[i];
    BLOGD("gyroscope event %d: type=%d, x=%f, y=%f, z=%f", i, ev.type,
          ev.data[0], ev.data[1], ev.data[2]);
    if (ev.type != SENSOR_TYPE_GYROSCOPE) continue;
    // The limits apply to truncated values: -0.9 becomes 0 and 2.9 becomes 2, both inside 0 to 2,
    // while -1.0 and 3.0 are outside.
    int x = sensor_whole(ev.data[0]), y = sensor_whole(ev.data[1]),
        z = sensor_whole(ev.data[2]);
    if (!x_pass && (x < 0 || x > 2)) {
      x_pass = true;
      BLOGD("[%s] x_pass", __func__);
    }
    if (!y_pass && (y < 0 || y > 2)) {
      y_pass = true;
      BLOGD("[%s] y_pass", __func__);
    }
    if (!z_pass && (z < 0 || z > 2)) {
      z_pass = true;
      BLOGD("[%s] z_pass", __func__);
    }
  }
  w->result = 0;
  BLOGD("gsensor_thread end ");
}

void msensor_thread(sensor_worker* w) {
  int n = sensor_worker_poll(w);
  if (n < 0) {
    w->result = 1;
    return;
  }
  if (n == 0) return;  // stopped
  // The batch may hold events of other types, which are passed over. With several magnetic events,
  // the status and axes of the last one remain.
  for (int i = 0; i < n; i++) {
    const sensors_event_t& ev = sensor_state.events[i];
    if (ev.type != SENSOR_TYPE_MAGNETIC_FIELD) continue;
    sensor_state.status = (unsigned char)ev.acceleration.status;
    keep_axes(ev.data, 1);
  }
  w->result = 0;
  BLOGD("msensor_thread end ");
}

void psensor_thread(sensor_worker* w) {
  int n = sensor_worker_poll(w);
  if (n < 0) {
    BLOGE("bbat poll() failed");
    w->result = 1;
    return;
  }
  if (n == 0) return;  // stopped
  for (int i = 0; i < n; i++) {
    const sensors_event_t& ev = sensor_state.events[i];
    if (ev.type != SENSOR_TYPE_PRESSURE) continue;
    // Widened to double before multiplying, so the product is not rounded to float precision:
    // 1013.25 becomes 1013250.
    sensor_state.pressure = sensor_whole((double)ev.data[0] * 1000);
    BLOGD("bbat pressure value=<%5.1f> x_value:%d  ", ev.data[0],
          sensor_state.pressure);
  }
  w->result = 0;
  BLOGD("psensor_thread end ");
}

// The frame of the single-poll checks: the thread gets `kPollWindowMs`;
// one that did not end by then fails.
int run_single_poll(int handle, void (*body)(sensor_worker*), bool* ended) {
  usleep((useconds_t)phone_wait_us(kSettleUs));
  sensor_worker w;
  *ended = run_for(&w, body, kPollWindowMs);
  // run_for has already joined the worker, so no poll of this check is running when the sensor
  // goes off. This happens on a timeout as well.
  SKD_sensorActivate(handle, 0);
  sensorClose();
  // On a timeout the worker's own result is ignored, even if it stored 0 while being stopped.
  return *ended ? w.result.load() : 1;
}

}  // namespace

int test_asensor_start(void) {
  int handle = -1;
  if (sensor_load() < 0) {
    BLOGE("Open Sensor Failed!! ");
    BLOGE("test fail ");
    return 1;
  }
  if (!open_sensor(SENSOR_TYPE_ACCELEROMETER, &handle)) {
    BLOGE("asensor is not supported ");
    BLOGE("test fail ");
    return 1;
  }
  sensor_worker w;
  run_repeated(&w, asensor_thread);
  SKD_sensorActivate(handle, 0);
  sensorClose();
  // The worker has been joined, so last_accel no longer changes here. It holds zeros if no
  // accelerometer event has come since the start.
  const sensors_vec_t& a = sensor_state.last_accel.acceleration;
  BLOGD("asensor value=<%5.1f,%5.1f,%5.1f>", a.x, a.y, a.z);
  keep_axes(sensor_state.last_accel.data, 1000);
  // handle_event clears this on the first accelerometer event, and only sensor_state_reset sets it
  // back to 1. A later run therefore starts with the value the earlier one left.
  return asensor_pass;
}

int test_lsensor_start(void) {
  // The caller has to set lmode beforehand; a value other than 2 selects light.
  int mode = sensor_state.lmode;
  int type =
      mode == LMODE_PROXIMITY ? SENSOR_TYPE_PROXIMITY : SENSOR_TYPE_LIGHT;
  int handle = -1;
  if (sensor_load() < 0) return 1;
  if (!open_sensor(type, &handle)) {
    if (mode == LMODE_PROXIMITY)
      BLOGE("LPsensor is not supported ");
    else
      BLOGE("Lsensor is not supported ");
    return 1;
  }
  sensor_worker w;
  w.arg = mode;
  run_repeated(&w, lsensor_thread);
  int value;
  if (mode == LMODE_PROXIMITY) {
    BLOGD("proximity_value = %d....", proximity_value);
    SKD_sensorActivate(handle, 0);
    value = proximity_value;
  } else {
    BLOGD("light_value = %d", light_value);
    SKD_sensorActivate(handle, 0);
    value = light_value;
  }
  sensorClose();
  // A kept reading is enough to pass, including one from an earlier run. The worker's result
  // counts only while the value is still -1: it is 0 after a change and 1 otherwise.
  return value != -1 ? 0 : w.result.load();
}

int test_gsensor_start(void) {
  int handle = -1;
  if (sensor_load() < 0 || !open_sensor(SENSOR_TYPE_GYROSCOPE, &handle))
    return 1;
  bool ended = false;
  int result = run_single_poll(handle, gsensor_thread, &ended);
  if (!ended)
    BLOGE(" test fail go end ");
  else
    BLOGD("testSensor %s gsensor_result=%d", __func__, result);
  // ended only chooses the log line; run_single_poll has already turned a timeout into 1.
  return result;
}

int test_msensor_start(void) {
  int handle = -1;
  if (sensor_load() < 0 || !open_sensor(SENSOR_TYPE_MAGNETIC_FIELD, &handle))
    return 1;
  bool ended = false;
  int result = run_single_poll(handle, msensor_thread, &ended);
  if (!ended) BLOGE("test failed");
  return result;
}

int test_psensor_start(void) {
  if (sensor_load() < 0) return 1;
  int handle = -1, index = -1;
  // Looks the sensor up itself instead of using open_sensor, because the log line needs the list
  // index.
  if (SKD_sensorgetid(SENSOR_TYPE_PRESSURE, &handle, &index) < 0) return 1;
  BLOGD("bbat  test Psensor ID is %d~ the type %d", index,
        SENSOR_TYPE_PRESSURE);
  SKD_sensorActivate(handle, 1);
  bool ended = false;
  return run_single_poll(handle, psensor_thread, &ended);
}
