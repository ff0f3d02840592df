// The light and proximity sensor test (case 35): the operator covers and
// uncovers the sensors; the proximity value must change twice and the light
// value five times, counted only once both sensors' flushes completed.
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

const uint8_t kCaseId = 35;
const int kProximityChangesNeeded = 2;
const int kLightChangesBeforeOk = 4;  // the fifth change sets light ok

struct lsensor_state {
  std::atomic<int> running;
  unsigned long key_waits_start;  // key waits begun before the worker started
  int value_row;                  // set before the worker starts
  // The worker's own (the item reads them only after joining it).
  float proximity;  // last value; 1 (far) at the start
  int proximity_changes;
  int light;  // last value as an integer
  int light_changes;
  bool light_ok;
  int flushes;  // flush completions seen
};

lsensor_state s_lsensor;

}  // namespace

void lsensor_show(void) {
  int row = s_lsensor.value_row;
  ui_clear_rows(row, 2);
  ui_set_color(s_lsensor.proximity_changes >= kProximityChangesNeeded
                   ? UI_COLOR_GREEN
                   : UI_COLOR_RED);
  ui_show_text(row, 0,
               s_lsensor.proximity != 0 ? "Proximity Sensor Far"
                                        : "Proximity Sensor Near");
  char line[64];
  snprintf(line, sizeof line, "%s %d", "Light Sensor Lux: ", s_lsensor.light);
  ui_set_color(s_lsensor.light_ok ? UI_COLOR_GREEN : UI_COLOR_RED);
  ui_show_text(row + 1, 0, line);
}

namespace {

// What one event means for the test; true when the screen changed.
bool take_event(const sensors_event_t& ev) {
  switch (ev.type) {
    case SENSOR_TYPE_META_DATA:
      if (ev.meta_data.what == META_DATA_FLUSH_COMPLETE) s_lsensor.flushes++;
      return false;
    case SENSOR_TYPE_PROXIMITY:
      if (s_lsensor.flushes <= 1 || ev.data[0] == s_lsensor.proximity)
        return false;
      s_lsensor.proximity = ev.data[0];
      s_lsensor.proximity_changes++;
      return true;
    case SENSOR_TYPE_LIGHT:
      if (s_lsensor.flushes <= 1 || (int)ev.data[0] == s_lsensor.light)
        return false;
      s_lsensor.light = (int)ev.data[0];
      if (s_lsensor.light_changes >= kLightChangesBeforeOk)
        s_lsensor.light_ok = true;
      s_lsensor.light_changes++;
      return true;
    default:
      LOGE("%s: ERROR DATA.TYPE! %d\n", __func__, ev.type);
      return false;
  }
}

bool light_and_proximity_ok(void) {
  return s_lsensor.light_ok &&
         s_lsensor.proximity_changes >= kProximityChangesNeeded;
}

}  // namespace

void* lsensor_thread(void*) {
  sensors_event_t events[SENSOR_POLL_EVENTS];
  // The screen settles and the key queue is emptied first.
  if (!test_await_key_wait(s_lsensor.running, s_lsensor.key_waits_start))
    return nullptr;
  while (s_lsensor.running.load()) {
    int n = sensor_worker_poll(__func__, events, SENSOR_POLL_EVENTS);
    if (n < 0) break;
    for (int i = 0; i < n; i++) {
      if (!take_event(events[i])) continue;
      lsensor_show();
      gr_flip();
    }
    if (light_and_proximity_ok()) {
      ui_push_result(1);
      sensor_show_passed(s_lsensor.value_row + 3);
      sensor_wait_ms(1000);
      break;
    }
  }
  return nullptr;
}

int test_lsensor_start(void) {
  const char* proximity = g_config.sensor_name_table[SENSOR_ROLE_PXY];
  const char* light = g_config.sensor_name_table[SENSOR_ROLE_LUX];
  int row = sensor_screen_open("- 光距离传感器", nullptr);
  if (sensor_load_once(row) < 0) {
    sensor_show_open_failed(row);
    sensor_wait_ms(1000);
    return 0;
  }
  lsensor_reset();
  ui_set_color(UI_COLOR_WHITE);
  row = ui_show_text(row, 0, "光距离传感器测试中...");
  s_lsensor.value_row = row;
  lsensor_show();
  gr_flip();
  int proximity_id = sensor_enable(proximity);
  int light_id = proximity_id < 0 ? -1 : sensor_enable(light);
  if (light_id < 0) {
    if (proximity_id >= 0) sensor_disable(proximity);
    sensor_show_open_failed(row + 2);
    return 0;
  }
  s_lsensor.key_waits_start = ui_key_wait_count();
  s_lsensor.running.store(1);
  pthread_t worker;
  bool started = pthread_create(&worker, nullptr, lsensor_thread, nullptr) == 0;
  if (!started) LOGE_FAIL("cannot start the worker");
  int verdict = ui_handle_button(nullptr, nullptr, nullptr);
  s_lsensor.running.store(0);
  if (started) pthread_join(worker, nullptr);
  sensor_disable(proximity);
  sensor_disable(light);
  return sensor_item_finish(kCaseId, verdict);
}

void lsensor_reset(void) {
  s_lsensor.running.store(0);
  s_lsensor.key_waits_start = 0;
  s_lsensor.value_row = 0;
  s_lsensor.proximity = 1.0f;
  s_lsensor.proximity_changes = 0;
  s_lsensor.light = 0;
  s_lsensor.light_changes = 0;
  s_lsensor.light_ok = false;
  s_lsensor.flushes = 0;
}
