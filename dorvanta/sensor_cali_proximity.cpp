// Proximity sensor calibration through the sensor hub (case 54): the
// automatic item calibrates with nothing above the sensor while a worker
// shows near/far; the manual item calibrates in two stages, with a target
// at 3 cm and then 5 cm, each started by the operator.
#include <pthread.h>

#include <atomic>

#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "result_store.h"
#include "sensor_cali.h"
#include "sensor_cali_hub.h"
#include "sensor_items.h"
#include "test_items.h"

namespace {

const uint8_t kCaseId = 54;
const long kCalibrationWaitMs = 4000;
const char kLightName[] = "Light Sensor";
const char kProximityName[] = "Proximity Sensor";

struct cali_proximity_state {
  // The enabled proximity sensor's id, -1 when not enabled; kept from the
  // manual item's first stage to its end.
  int proximity_id = -1;
  std::atomic<int> running{0};  // the automatic item's display worker
  int show_row = 0;             // set before a worker starts
  float proximity = 1.0f;       // the value shown: 1 (far) until a reading
  int row = 0;                  // the manual worker's current row
  // 0 unfinished, 1 success, 2 failure; the manual worker also keeps the
  // last button result here while it waits.
  int verdict = 0;
};

cali_proximity_state s_cali_proximity;

}  // namespace

int prosensor_enable(void) {
  if (s_cali_proximity.proximity_id >= 0) return s_cali_proximity.proximity_id;
  sensor_enable(kLightName);
  s_cali_proximity.proximity_id = sensor_enable(kProximityName);
  return s_cali_proximity.proximity_id;
}

void prosensor_disable(void) {
  int proximity = sensor_disable(kProximityName);
  int light = sensor_disable(kLightName);
  if (proximity < 0 || light < 0)
    LOGE("%s: disable failed (proximity %d, light %d)\n", __func__, proximity,
         light);
  s_cali_proximity.proximity_id = -1;
}

void prosensor_show(void) {
  ui_clear_rows(s_cali_proximity.show_row, 1);
  ui_set_color(UI_COLOR_GREEN);
  ui_show_text(s_cali_proximity.show_row, 0,
               s_cali_proximity.proximity == 0 ? "Proximity Sensor Near"
                                               : "Proximity Sensor Far");
}

namespace {

void show_proximity_locked(void) {
  cali_draw_lock();
  prosensor_show();
  gr_flip();
  cali_draw_unlock();
}

// Repeats the wait for "开始" while the operator presses pass (the left
// button is not there); the result is the item's verdict meanwhile.
int wait_for_start(void) {
  int r;
  do {
    r = ui_handle_button(nullptr, "开始", nullptr);
    s_cali_proximity.verdict = r;
  } while (r == BUTTON_PASS);
  return r;
}

}  // namespace

void* prosensorcali_auto_thread(void*) {
  int type = sSensorList[s_cali_proximity.proximity_id].type;
  show_proximity_locked();
  sensors_event_t events[SENSOR_POLL_EVENTS];
  while (s_cali_proximity.running.load()) {
    int n = sensor_worker_poll(__func__, events, SENSOR_POLL_EVENTS);
    if (n < 0) break;
    for (int i = 0; i < n; i++) {
      if (events[i].type != type ||
          events[i].data[0] == s_cali_proximity.proximity)
        continue;
      s_cali_proximity.proximity = events[i].data[0];
      show_proximity_locked();
      cali_pause_per_event();
    }
  }
  return nullptr;
}

// One manual stage (5: target at 3 cm, 6: at 5 cm); true when the hub
// calibrated.
bool prosensor_cali(int step) {
  cali_send(CALI_CMD_START, CALI_TYPE_PROXIMITY, step, true);
  if (prosensor_enable() < 0) {
    s_cali_proximity.row = sensor_show_open_failed(s_cali_proximity.row);
    s_cali_proximity.verdict = 2;
    sensor_wait_ms(1000);
    return false;
  }
  ui_set_color(UI_COLOR_WHITE);
  s_cali_proximity.row =
      ui_show_text(s_cali_proximity.row, 0, "正在进行校准,请等待...");
  gr_flip();
  sensor_wait_ms(kCalibrationWaitMs);
  s_cali_proximity.verdict = cali_calibrate(CALI_TYPE_PROXIMITY, true, nullptr);
  return s_cali_proximity.verdict == 1;
}

void* prosensorcali_thread(void*) {
  ui_set_color(UI_COLOR_GREEN);
  s_cali_proximity.row = ui_show_text(
      s_cali_proximity.row, 0, "将挡板放置距离传感器3cm,点击开始按键进行校准");
  gr_flip();
  if (wait_for_start() != BUTTON_MIDDLE || !prosensor_cali(5)) return nullptr;
  ui_clear_rows(s_cali_proximity.row, 1);
  ui_set_color(UI_COLOR_GREEN);
  s_cali_proximity.row =
      ui_show_text(s_cali_proximity.row, 0,
                   "将挡板放置距离传感器5cm,点击开始按键再次进行校准");
  gr_flip();
  if (wait_for_start() != BUTTON_MIDDLE) return nullptr;
  prosensor_cali(6);
  return nullptr;
}

int cali_auto_prosensor_start(void) {
  s_cali_proximity.verdict = 0;
  s_cali_proximity.proximity = 1.0f;
  cali_worker w;
  cali_worker_init(&w);
  int row = sensor_screen_open("- 距离传感器自动校准", kProximityName);
  if (sensor_load_once(row) < 0) {
    row = sensor_show_open_failed(row);
    sensor_wait_ms(1000);
  } else {
    ui_set_color(UI_COLOR_GREEN);
    row = ui_show_text(row, 0, "平放手机,上方不要有遮挡");
    gr_flip();
    cali_send(CALI_CMD_START, CALI_TYPE_PROXIMITY, 1, true);
    if (prosensor_enable() < 0) {
      row = sensor_show_open_failed(row);
    } else {
      s_cali_proximity.show_row = row++;
      cali_worker_start(&w, &s_cali_proximity.running,
                        prosensorcali_auto_thread);
      sensor_wait_ms(kCalibrationWaitMs);
      s_cali_proximity.verdict =
          cali_calibrate(CALI_TYPE_PROXIMITY, false, nullptr);
    }
  }
  cali_worker_stop(&w, &s_cali_proximity.running);
  cali_show_verdict(row + 1, s_cali_proximity.verdict);
  sensor_wait_ms(1000);
  prosensor_disable();
  save_result(kCaseId, (uint8_t)s_cali_proximity.verdict);
  return s_cali_proximity.verdict;
}

int cali_prosensor_start(void) {
  s_cali_proximity.verdict = 0;
  s_cali_proximity.row =
      sensor_screen_open("- 距离传感器手动校准", kProximityName);
  gr_flip();
  if (sensor_load_once(s_cali_proximity.row) < 0) {
    s_cali_proximity.row = sensor_show_open_failed(s_cali_proximity.row);
    sensor_wait_ms(1000);
  } else {
    // The stages run on a worker of their own, which the item joins.
    pthread_t worker;
    if (pthread_create(&worker, nullptr, prosensorcali_thread, nullptr) != 0)
      LOGE_FAIL("cannot start the calibration worker");
    else
      pthread_join(worker, nullptr);
  }
  ui_clear_rows(s_cali_proximity.row + 1, 2);
  cali_show_verdict(s_cali_proximity.row + 2, s_cali_proximity.verdict);
  sensor_wait_ms(1000);
  prosensor_disable();
  save_result(kCaseId, (uint8_t)s_cali_proximity.verdict);
  return s_cali_proximity.verdict;
}

void cali_proximity_reset(void) {
  s_cali_proximity.proximity_id = -1;
  s_cali_proximity.running.store(0);
  s_cali_proximity.show_row = 0;
  s_cali_proximity.proximity = 1.0f;
  s_cali_proximity.row = 0;
  s_cali_proximity.verdict = 0;
}
