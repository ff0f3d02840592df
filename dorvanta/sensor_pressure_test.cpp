// The pressure sensor test (case 36): a reading between 900 and 1100 hPa
// that differs from the one before passes. The last reading is kept from one
// run to the next, so a sensor stuck on one value passes only once.
#include <pthread.h>
#include <stdio.h>

#include <atomic>

#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "config_file.h"
#include "sensor_items.h"
#include "test_items.h"
#include "test_worker.h"

namespace {

const uint8_t kCaseId = 36;
const float kLowestPlausible = 900.0f;  // hPa
const float kHighestPlausible = 1100.0f;

struct psensor_state {
  std::atomic<int> running;
  unsigned long key_waits_start;  // key waits begun before the worker started
  int type;                       // set before the worker starts
  int value_row;                  // set before the worker starts
  float last;                     // hPa; 0 at program start, kept across runs
  bool ok;                        // cleared at the start of every run
};

psensor_state s_psensor;

void show_pressure(float v) {
  char line[64];
  snprintf(line, sizeof line, "%s %5.1f hPa", "当前气压值:", v);
  ui_clear_rows(s_psensor.value_row, 1);
  ui_set_color(s_psensor.ok ? UI_COLOR_GREEN : UI_COLOR_RED);
  ui_show_text(s_psensor.value_row, 0, line);
  gr_flip();
}

}  // namespace

void* psensor_thread(void*) {
  sensors_event_t events[SENSOR_POLL_EVENTS];
  // The screen settles and the key queue is emptied first.
  if (!test_await_key_wait(s_psensor.running, s_psensor.key_waits_start))
    return nullptr;
  while (s_psensor.running.load()) {
    int n = sensor_worker_poll(__func__, events, SENSOR_POLL_EVENTS);
    if (n < 0) break;
    for (int i = 0; i < n; i++) {
      if (events[i].type != s_psensor.type) continue;
      float v = events[i].data[0];
      if (v >= kLowestPlausible && v <= kHighestPlausible &&
          v != s_psensor.last)
        s_psensor.ok = true;
      s_psensor.last = v;
      show_pressure(v);
    }
    if (s_psensor.ok) {
      ui_push_result(1);
      sensor_show_passed(s_psensor.value_row + 2);
      sensor_wait_ms(1000);
      break;
    }
  }
  return nullptr;
}

int test_psensor_start(void) {
  const char* name = g_config.sensor_name_table[SENSOR_ROLE_PRESSURE];
  int row = sensor_screen_open("- 压力传感器", nullptr);
  if (sensor_load_once(row) < 0) {
    sensor_show_open_failed(row);
    sensor_wait_ms(1000);
    return 0;
  }
  ui_set_color(UI_COLOR_WHITE);
  row = ui_show_text(row, 0, "气压传感器测试中...");
  gr_flip();
  int id = sensor_enable(name);
  if (id < 0) {
    sensor_show_open_failed(row);
    return 0;
  }
  s_psensor.ok = false;
  s_psensor.type = sSensorList[id].type;
  s_psensor.value_row = row;
  s_psensor.key_waits_start = ui_key_wait_count();
  s_psensor.running.store(1);
  pthread_t worker;
  bool started = pthread_create(&worker, nullptr, psensor_thread, nullptr) == 0;
  if (!started) LOGE_FAIL("cannot start the worker");
  int verdict = ui_handle_button(nullptr, nullptr, nullptr);
  s_psensor.running.store(0);
  if (started) pthread_join(worker, nullptr);
  sensor_disable(name);
  return sensor_item_finish(kCaseId, verdict);
}

void psensor_reset(void) {
  s_psensor.running.store(0);
  s_psensor.key_waits_start = 0;
  s_psensor.type = 0;
  s_psensor.value_row = 0;
  s_psensor.last = 0;
  s_psensor.ok = false;
}
