// The magnetic sensor test (case 32): the operator waves the phone; a
// worker compares each reading with the first one and a display thread
// shows the values, green on each axis that moved by more than 20 uT. All
// three moving passes; a sensor that gives no data within 5 s fails; else
// the operator decides.
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <time.h>

#include <atomic>

#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/test_deadline.h"
#include "common/text_ui.h"
#include "config_file.h"
#include "platform/wait_time.h"
#include "sensor_items.h"
#include "test_items.h"
#include "test_worker.h"

namespace {

const uint8_t kCaseId = 32;
const int kMagneticPollEvents = 100;
const float kMoveThreshold = 20.0f;  // uT
const long kNoDataLimitMs = 5000;
const long kFirstDataWaitMs = 1000;
const long kShowWaitMs = 1000;  // a safety net: the workers signal each change
const int kPassRow = 12;
const char* const kLabels[3] = {"Azimuth:", "Pitch:", "Roll:"};

struct msensor_state {
  std::atomic<int> running{0};
  std::atomic<int> data_seen{0};
  // Set before the threads start.
  unsigned long key_waits_start = 0;  // key waits begun before
  int type = 0;
  int value_row = 0;
  pthread_once_t cond_once = PTHREAD_ONCE_INIT;
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t cond;  // monotonic clock; a new reading, or the end
  // Guarded by mutex.
  bool has_ref = false;
  float ref[3] = {};
  float latest[3] = {};
  int moved = 0;  // bit 0 x, bit 1 y, bit 2 z
  bool fresh = false;
  bool passed = false;
  test_deadline deadline = {};
};

msensor_state s_msensor;

// The condition measures its waits on the monotonic clock, so a change of
// the wall clock neither stretches nor cuts them.
void msensor_init_cond(void) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&s_msensor.cond, &attr);
  pthread_condattr_destroy(&attr);
}

// Waits `ms` (scaled) unless the test ends first; false when it ended.
bool wait_while_running(long ms) {
  struct timespec until = monotonic_after_ms(phone_wait_ms(ms));
  pthread_mutex_lock(&s_msensor.mutex);
  int rc = 0;
  while (s_msensor.running.load() && rc == 0)
    rc = pthread_cond_timedwait(&s_msensor.cond, &s_msensor.mutex, &until);
  pthread_mutex_unlock(&s_msensor.mutex);
  return s_msensor.running.load();
}

void wake_all(void) {
  pthread_mutex_lock(&s_msensor.mutex);
  pthread_cond_broadcast(&s_msensor.cond);
  pthread_mutex_unlock(&s_msensor.mutex);
}

// Takes one batch under the mutex; true when it held readings of the sensor.
bool take_batch(const sensors_event_t* events, int n) {
  bool took = false;
  pthread_mutex_lock(&s_msensor.mutex);
  for (int i = 0; i < n; i++) {
    const sensors_event_t& ev = events[i];
    if (ev.type != s_msensor.type) continue;
    took = true;
    for (int a = 0; a < 3; a++) s_msensor.latest[a] = ev.data[a];
    if (!s_msensor.has_ref) {
      for (int a = 0; a < 3; a++) s_msensor.ref[a] = ev.data[a];
      s_msensor.has_ref = true;
      continue;
    }
    for (int a = 0; a < 3; a++)
      if (fabsf(ev.data[a] - s_msensor.ref[a]) > kMoveThreshold)
        s_msensor.moved |= 1 << a;
  }
  if (took) {
    s_msensor.fresh = true;
    if (s_msensor.moved == 7) s_msensor.passed = true;
  }
  pthread_mutex_unlock(&s_msensor.mutex);
  if (took) {
    s_msensor.data_seen.store(1);
    pthread_cond_broadcast(&s_msensor.cond);
  }
  return took;
}

void draw_values(const float v[3], int moved) {
  ui_clear_rows(s_msensor.value_row, 3);
  for (int a = 0; a < 3; a++) {
    char line[64];
    snprintf(line, sizeof line, "%s  %5.1f", kLabels[a], v[a]);
    ui_set_color((moved >> a) & 1 ? UI_COLOR_GREEN : UI_COLOR_WHITE);
    ui_show_text(s_msensor.value_row + a, 0, line);
  }
}

// The alarm of the test: 5 s without any reading fails it and ends both
// threads. Runs on the deadline's thread; cancelled when the test ends.
void sigalrm_func(void*) {
  bool passed;
  pthread_mutex_lock(&s_msensor.mutex);
  passed = s_msensor.passed;
  pthread_mutex_unlock(&s_msensor.mutex);
  if (passed || s_msensor.data_seen.load()) return;
  LOGE("%s: no data from the magnetic sensor in 5 s\n", __func__);
  if (!test_await_key_wait(s_msensor.running, s_msensor.key_waits_start))
    return;
  ui_push_result(2);
  s_msensor.running.store(0);
  wake_all();
}

}  // namespace

void* msensor_thread(void*) {
  sensors_event_t events[kMagneticPollEvents];
  while (s_msensor.running.load()) {
    pthread_mutex_lock(&s_msensor.mutex);
    bool has_ref = s_msensor.has_ref;
    pthread_mutex_unlock(&s_msensor.mutex);
    if (!has_ref) {
      if (!wait_while_running(kFirstDataWaitMs)) break;
      // The first readings after switching on are not trusted.
      if (sensor_poll(events, kMagneticPollEvents) < 0) break;
    }
    int n = sensor_worker_poll(__func__, events, kMagneticPollEvents);
    if (n < 0) break;
    take_batch(events, n);
  }
  wake_all();
  return nullptr;
}

void* Msensor_show(void*) {
  while (s_msensor.running.load()) {
    struct timespec until = monotonic_after_ms(kShowWaitMs);
    pthread_mutex_lock(&s_msensor.mutex);
    int rc = 0;
    while (s_msensor.running.load() && !s_msensor.fresh && rc == 0)
      rc = pthread_cond_timedwait(&s_msensor.cond, &s_msensor.mutex, &until);
    bool fresh = s_msensor.fresh, passed = s_msensor.passed;
    float v[3] = {s_msensor.latest[0], s_msensor.latest[1],
                  s_msensor.latest[2]};
    int moved = s_msensor.moved;
    s_msensor.fresh = false;
    pthread_mutex_unlock(&s_msensor.mutex);
    if (!s_msensor.running.load()) break;
    if (!fresh) continue;
    draw_values(v, moved);
    gr_flip();
    if (passed) {
      draw_values(v, moved);
      sensor_show_passed(kPassRow);
      sensor_wait_ms(1000);
      if (test_await_key_wait(s_msensor.running, s_msensor.key_waits_start))
        ui_push_result(1);
      break;
    }
  }
  return nullptr;
}

int test_msensor_start(void) {
  pthread_once(&s_msensor.cond_once, msensor_init_cond);
  const char* name = g_config.sensor_name_table[SENSOR_ROLE_MAGNETIC];
  int row = sensor_screen_open("- 磁传感器", name);
  if (sensor_load_once(row) < 0) {
    sensor_show_open_failed(row);
    sensor_wait_ms(1000);
    return 0;
  }
  ui_set_color(UI_COLOR_WHITE);
  row = ui_show_text(row, 0, "磁传感器测试中...");
  row = ui_show_text(row, 0, "请摇动手机!");
  gr_flip();
  int id = sensor_enable(name);
  if (id < 0) {
    sensor_show_open_failed(row);
    return 0;
  }
  msensor_reset();
  s_msensor.type = sSensorList[id].type;
  s_msensor.value_row = row;
  s_msensor.key_waits_start = ui_key_wait_count();
  s_msensor.running.store(1);

  pthread_t worker, show;
  bool have_worker =
      pthread_create(&worker, nullptr, msensor_thread, nullptr) == 0;
  bool have_show = pthread_create(&show, nullptr, Msensor_show, nullptr) == 0;
  if (!have_worker || !have_show) LOGE_FAIL("cannot start the threads");
  test_deadline_start(&s_msensor.deadline, kNoDataLimitMs, sigalrm_func,
                      nullptr);
  int verdict = ui_handle_button(nullptr, nullptr, nullptr);
  test_deadline_cancel(&s_msensor.deadline);
  s_msensor.running.store(0);
  wake_all();
  if (have_worker) pthread_join(worker, nullptr);
  if (have_show) pthread_join(show, nullptr);
  sensor_disable(name);
  gr_flip();
  return sensor_item_finish(kCaseId, verdict);
}

void msensor_reset(void) {
  pthread_once(&s_msensor.cond_once, msensor_init_cond);
  pthread_mutex_lock(&s_msensor.mutex);
  s_msensor.has_ref = false;
  s_msensor.moved = 0;
  s_msensor.fresh = false;
  s_msensor.passed = false;
  for (int a = 0; a < 3; a++) s_msensor.ref[a] = s_msensor.latest[a] = 0;
  pthread_mutex_unlock(&s_msensor.mutex);
  s_msensor.running.store(0);
  s_msensor.data_seen.store(0);
  s_msensor.key_waits_start = 0;
  s_msensor.type = 0;
  s_msensor.value_row = 0;
}
