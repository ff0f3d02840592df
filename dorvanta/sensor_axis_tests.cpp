// The accelerometer (case 31) and gyroscope (case 34) tests: the operator
// moves the phone until each of the three axes has shown a large enough
// reading; a worker judges the readings and the item joins it at once, so
// the test ends on its own after at most 20 s.
#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "config_file.h"
#include "platform/wait_time.h"
#include "sensor_items.h"
#include "test_items.h"

namespace {

const long kAxisTestLimitMs = 20000;
const useconds_t kPausePerEventUs = 2000;
const int kPassColumn = 6;
const char* const kAxisLabels[3] = {"X轴:", "Y轴:", "Z轴:"};

struct axis_state {
  std::atomic<int> running;
  std::atomic<int> verdict;  // 0 unfinished, 1 pass, 2 fail
  // Set by the item before the worker starts, read by the worker.
  int type;
  int axis_rows[3];
  // The worker's own.
  int passed[3];
  long start_ms;
  int flushes;   // gyroscope: flush completions seen
  bool has_ref;  // gyroscope: the reference sample is taken
  float ref[3];  // gyroscope: the reference sample
};

struct axis_item {
  uint8_t case_id;
  const char* title;
  const char* lines[2];
  int role;
  const char* name;  // for the log
  // Before the axes are judged: takes what the event means for the test
  // (flush completions, the reference sample).
  void (*take)(axis_state* s, const sensors_event_t& ev);
  // Whether `v`, the reading of `axis`, passes that axis.
  bool (*passes)(const axis_state* s, float v, int axis);
};

// The module's state: one record per item.
struct axis_tests_state {
  axis_state accel;
  axis_state gyro;
};
axis_tests_state s_axis_tests;

void take_nothing(axis_state*, const sensors_event_t&) {}

bool accel_passes(const axis_state*, float v, int) {
  return v < -8.5f || v > 8.5f;
}

void gyro_take(axis_state* s, const sensors_event_t& ev) {
  if (ev.type == SENSOR_TYPE_META_DATA) {
    s->flushes++;
    return;
  }
  if (ev.type != s->type || s->has_ref) return;
  if (ev.data[0] != 0 && ev.data[1] != 0 && ev.data[2] != 0) {
    for (int a = 0; a < 3; a++) s->ref[a] = ev.data[a];
    s->has_ref = true;
  }
}

// The value truncated to a whole number outside -3..3 (|v| >= 4 rad/s),
// after a flush completion, and not the reference's own reading.
bool gyro_passes(const axis_state* s, float v, int axis) {
  int whole = (int)v;
  return s->flushes > 0 && (whole < -3 || whole > 3) && v != s->ref[axis];
}

const axis_item kAccel = {
    31,
    "- 加速度传感器",
    {"加速度传感器测试中...", "请将手机水平、垂直和横向摆放!"},
    SENSOR_ROLE_ACC,
    "asensor",
    take_nothing,
    accel_passes};
const axis_item kGyro = {34,
                         "- 陀螺仪传感器",
                         {"陀螺仪传感器测试中...", "请摇动手机!"},
                         SENSOR_ROLE_GYROSCOPE,
                         "gsensor",
                         gyro_take,
                         gyro_passes};

bool all_passed(const axis_state* s) {
  return s->passed[0] && s->passed[1] && s->passed[2];
}

void axis_reset(axis_state* s) {
  s->running.store(0);
  s->verdict.store(0);
  s->type = 0;
  for (int a = 0; a < 3; a++) {
    s->axis_rows[a] = 0;
    s->passed[a] = 0;
    s->ref[a] = 0;
  }
  s->start_ms = 0;
  s->flushes = 0;
  s->has_ref = false;
}

void judge_event(axis_state* s, const axis_item* item,
                 const sensors_event_t& ev) {
  item->take(s, ev);
  if (ev.type != s->type) return;
  for (int a = 0; a < 3; a++) {
    if (s->passed[a] || !item->passes(s, ev.data[a], a)) continue;
    s->passed[a] = 1;
    LOGD("%s: %s axis %d passed with %f\n", __func__, item->name, a,
         ev.data[a]);
    ui_set_color(UI_COLOR_GREEN);
    ui_show_text(s->axis_rows[a], kPassColumn, "通过!");
    gr_flip();
  }
  usleep(kPausePerEventUs);
}

void axis_worker(axis_state* s, const axis_item* item) {
  for (int a = 0; a < 3; a++) s->passed[a] = 0;
  s->start_ms = sensor_now_ms();
  long limit = phone_wait_ms(kAxisTestLimitMs);
  sensors_event_t events[SENSOR_POLL_EVENTS];
  while (s->running.load() && !all_passed(s)) {
    if (sensor_now_ms() - s->start_ms >= limit) {
      LOGD("%s: %s: time is up\n", __func__, item->name);
      break;
    }
    int n = sensor_worker_poll(item->name, events, SENSOR_POLL_EVENTS);
    if (n < 0) break;
    for (int i = 0; i < n; i++) judge_event(s, item, events[i]);
  }
  s->verdict.store(all_passed(s) ? 1 : 2);
}

int run_axis_test(axis_state* s, const axis_item* item,
                  void* (*worker)(void*)) {
  axis_reset(s);
  const char* name = g_config.sensor_name_table[item->role];
  int row = sensor_screen_open(item->title, nullptr);
  if (sensor_load_once(row) < 0) {
    sensor_show_open_failed(row);
    sensor_wait_ms(1000);
    return 0;
  }
  ui_set_color(UI_COLOR_WHITE);
  row = ui_show_text(row, 0, item->lines[0]);
  row = ui_show_text(row, 0, item->lines[1]);
  ui_set_color(UI_COLOR_GREEN);
  for (int a = 0; a < 3; a++) {
    s->axis_rows[a] = row;
    row = ui_show_text(row, 0, kAxisLabels[a]);
  }
  gr_flip();
  int id = sensor_enable(name);
  if (id < 0) {
    sensor_show_open_failed(row);
    return 0;
  }
  s->type = sSensorList[id].type;
  s->running.store(1);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, worker, nullptr) != 0) {
    LOGE_FAIL("cannot start the %s worker", item->name);
  } else {
    pthread_join(thread, nullptr);
  }
  s->running.store(0);
  int verdict = s->verdict.load();
  if (verdict == 1) {
    sensor_show_passed(row);
  } else {
    ui_set_color(UI_COLOR_RED);
    ui_show_text(row, 0, TEXT_TEST_FAILED);
    gr_flip();
  }
  sensor_disable(name);
  return sensor_item_finish(item->case_id, verdict);
}

}  // namespace

void* asensor_thread(void*) {
  axis_worker(&s_axis_tests.accel, &kAccel);
  return nullptr;
}

void* gsensor_thread(void*) {
  axis_worker(&s_axis_tests.gyro, &kGyro);
  return nullptr;
}

int test_asensor_start(void) {
  return run_axis_test(&s_axis_tests.accel, &kAccel, asensor_thread);
}

int test_gsensor_start(void) {
  return run_axis_test(&s_axis_tests.gyro, &kGyro, gsensor_thread);
}

void axis_tests_reset(void) {
  axis_reset(&s_axis_tests.accel);
  axis_reset(&s_axis_tests.gyro);
}
