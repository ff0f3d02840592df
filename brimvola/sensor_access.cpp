// Finding, switching and polling sensors; the checks' worker threads.
#include "sensor_access.h"

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <chrono>

#include "brim_log.h"
#include "platform/wait_time.h"
#include "sensor_client.h"
#include "sleeper.h"

using phone_sensors::CallStatus;
using phone_sensors::Result;

int light_value = -1;
int proximity_value = -1;
int asensor_pass = 1;
brim_sensor_state sensor_state;

namespace {

const long kSwitchSettleMs = 100;
const long kActivateSettleMs = 200;
const long kDataWindowMs = 1900;  // 19 checks, 100 ms apart

// Asks the service to switch `handle`: 0, or -1 when it refused or could
// not be reached.
int switch_sensor(int handle, bool on) {
  // The local shared_ptr holds its own reference, so the service object lives through the call
  // even if sensor_service is changed meanwhile.
  std::shared_ptr<phone_sensors::ISensors> svc = sensor_service;
  if (svc == nullptr) return -1;
  // Starting from an error means that a call which leaves the result unset counts as refused.
  Result result = Result::INVALID_OPERATION;
  CallStatus status = svc->activate(handle, on, &result);
  return status.ok && result == Result::OK ? 0 : -1;
}

// Each event overwrites the kept value of its kind, so the last one in a batch wins. Types without
// a kept value are only logged.
void handle_event(int i, const sensors_event_t& ev) {
  BLOGD("get data sensorbuffer[%d].type=%d", i, ev.type);
  switch (ev.type) {
    case SENSOR_TYPE_ACCELEROMETER:
      BLOGD("accelerometer x=%f, y=%f, z=%f", ev.acceleration.x,
            ev.acceleration.y, ev.acceleration.z);
      sensor_state.last_accel = ev;
      asensor_pass = 0;
      break;
    case SENSOR_TYPE_LIGHT:
      light_value = sensor_whole(ev.data[0]);
      BLOGD("light value=%d", light_value);
      break;
    case SENSOR_TYPE_PROXIMITY:
      proximity_value = sensor_whole(ev.data[0]);
      BLOGD("proximity value=%d", proximity_value);
      break;
    default:
      BLOGD("sensor type %d: x=%f, y=%f, z=%f", ev.type, ev.data[0], ev.data[1],
            ev.data[2]);
      break;
  }
}

void* worker_main(void* p) {
  sensor_worker* w = (sensor_worker*)p;
  w->body(w);
  // done changes under the mutex, so a waiter cannot miss the wake-up between testing done and
  // going to sleep.
  std::lock_guard<std::mutex> lock(w->mutex);
  w->done = true;
  w->changed.notify_all();
  return NULL;
}

// The body of sensorActivate's thread: one batch of events.
void get_sensor_data(sensor_worker* w) {
  if (sensor_worker_poll(w) > 0) w->result = 0;
}

}  // namespace

void sensor_state_reset(void) {
  memset(&sensor_state, 0, sizeof(sensor_state));
  light_value = -1;
  proximity_value = -1;
  asensor_pass = 1;
}

int sensor_whole(double v) {
  // Only NaN differs from itself. The range tests come before the cast because converting a value
  // outside int is undefined; 3e9 gives INT_MAX and -3.9 gives -3.
  if (v != v) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return (int)v;
}

// Both outputs are left untouched when nothing matches. With several sensors of one type, the
// first in the list is taken.
int SKD_sensorgetid(int type, int* tmp_handle, int* tmp_sensorid) {
  for (int i = 0; i < sensor_count; i++) {
    BLOGD("sSensorList[%d].type=%d", i, sSensorList[i].type);
    if (sSensorList[i].type != type) continue;
    *tmp_handle = sSensorList[i].handle;
    *tmp_sensorid = i;
    BLOGD(
        "the  SKD_sensorgetid *tmp_handle=%d,*tmp_sensorid = %d    tmp_type = "
        "%d, ",
        *tmp_handle, *tmp_sensorid, type);
    return type;
  }
  return -1;
}

int SKD_sensorActivate(int handle, int on) {
  int ret = switch_sensor(handle, on != 0);
  if (ret != 0) BLOGE("activate %d (%d) refused", handle, on);
  // The settling time is spent after a refusal too, so the call takes at least this long either
  // way.
  brim_sleep_ms(kSwitchSettleMs);
  return ret;
}

int SKD_sensorGetdata(void) {
  int n = sensor_poll(sensor_state.events, SENSOR_EVENT_BUFFER);
  if (n < 0) {
    BLOGE("get_sensor_data poll() failed");
    return n;
  }
  // Runs on the worker thread during a check. The check functions read the kept values after
  // joining the worker.
  for (int i = 0; i < n; i++) handle_event(i, sensor_state.events[i]);
  return n;
}

int sensorActivate(int type) {
  int handle = -1, index = -1;
  if (SKD_sensorgetid(type, &handle, &index) < 0 || handle < 0) return -1;
  if (switch_sensor(handle, true) != 0) return -1;
  brim_sleep_ms(kActivateSettleMs);
  BLOGD("sensor  activate!!!!!!the sucess !!!");
  sensor_worker w;
  w.result = -1;
  if (sensor_worker_start(&w, get_sensor_data)) {
    sensor_worker_wait(&w, kDataWindowMs);
    // The worker uses w, which lives on this stack, so it has to be joined before the function
    // returns. Joining here also means no poll is still running when the sensor is switched off.
    sensor_worker_stop(&w);
  }
  if (w.result != 0)
    BLOGE("sensor poll the data fail !!!!!!the fail type =%d", type);
  if (switch_sensor(handle, false) != 0) {
    BLOGE("sensor disable fail !!!!");
    return -1;
  }
  BLOGD("Activate: type = %d, ret = %d", type, 0);
  return 0;
}

int sensorClose(void) {
  return 0;
}

bool sensor_worker_start(sensor_worker* w, void (*body)(sensor_worker*)) {
  // Set before the thread is created, because worker_main reads it straight away.
  w->body = body;
  // pthread_create returns its error code instead of setting errno, hence strerror(err).
  int err = pthread_create(&w->thread, NULL, worker_main, w);
  w->started = err == 0;
  if (!w->started) BLOGE("pthread_create failed: %s", strerror(err));
  return w->started;
}

bool sensor_worker_wait(sensor_worker* w, long real_ms) {
  std::unique_lock<std::mutex> lock(w->mutex);
  // The predicate makes the wait return at once if the body has already finished, and sleep on
  // after a spurious wake-up.
  return w->changed.wait_for(lock,
                             std::chrono::milliseconds(phone_wait_ms(real_ms)),
                             [w] { return w->done; });
}

void sensor_worker_stop(sensor_worker* w) {
  // Clearing started after the join makes a second stop harmless; joining a thread twice is
  // undefined.
  if (!w->started) return;
  w->stop = true;
  pthread_join(w->thread, NULL);
  w->started = false;
}

int sensor_worker_poll(sensor_worker* w) {
  // An empty poll is repeated, but events and errors go straight back to the body. A stop request
  // takes effect between polls and does not interrupt one in progress.
  while (!w->stop) {
    int n = SKD_sensorGetdata();
    if (n != 0) return n;
  }
  return 0;
}
