// Sensor-hub calibration of the accelerometer (case 51), gyroscope (52) and
// magnetic sensor (53): the hub calibrates while a display worker shows the
// live values; the hub's answers decide the verdict.
#include <pthread.h>
#include <stdio.h>

#include <atomic>

#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "config_file.h"
#include "sensor_cali.h"
#include "sensor_cali_hub.h"
#include "sensor_items.h"
#include "test_items.h"

namespace {

// Runs one calibration flow for three sensors, each described by a constant cali_item.
// run_axes_calibration opens the screen, loads the client, sends the start command, enables the
// sensor and starts a worker that draws live values for the length of the wait. The hub's answers
// alone set the verdict; the worker only displays. Both threads share s_cali_axes, whose plain
// fields must be filled in before the worker starts, while the atomic running flag tells it when
// to stop.
const long kCalibrationWaitMs = 4000;

struct cali_item {
  uint8_t case_id;
  // The number sent in hub commands; it is separate from role, which indexes the configured sensor
  // names, and from the event type the worker filters on.
  int hub_type;
  int role;
  const char* title;
  const char* start_text;
  const char* labels[3];
  // Called while the worker may still be drawing, so it has to take the draw lock; may be null.
  void (*on_not_ready)(void);
};

// The item running now and its display worker's state.
struct cali_axes_state {
  const cali_item* item;  // set before the worker starts
  int type;               // set before the worker starts
  int value_row;          // set before the worker starts
  std::atomic<int> running;
};

cali_axes_state s_cali_axes;

void show_magnetic_hint(void) {
  cali_draw_lock();
  ui_set_color(UI_COLOR_RED);
  // Three rows below value_row is the first row under the axis values, which the worker's clearing
  // does not touch.
  ui_show_text(s_cali_axes.value_row + 3, 0, "请导入校准数据或尝试重新校准!");
  gr_flip();
  cali_draw_unlock();
}

const cali_item kAccel = {51,
                          CALI_TYPE_ACCEL,
                          SENSOR_ROLE_ACC,
                          "- 加速度传感器校准",
                          "请将手机水平放置,开始加速度校准...",
                          {"X轴:", "Y轴:", "Z轴:"},
                          nullptr};
const cali_item kGyro = {52,
                         CALI_TYPE_GYRO,
                         SENSOR_ROLE_GYROSCOPE,
                         "- 陀螺仪校准",
                         "请将手机水平放置,开始陀螺仪校准...",
                         {"X轴:", "Y轴:", "Z轴:"},
                         nullptr};
const cali_item kMagnetic = {53,
                             CALI_TYPE_MAGNETIC,
                             SENSOR_ROLE_MAGNETIC,
                             "- 磁传感器校准",
                             "正在读取磁传感器校准数据",
                             {"Azimuth:", "Pitch:", "Roll:"},
                             show_magnetic_hint};

void show_values(const sensors_event_t& ev) {
  cali_draw_lock();
  ui_clear_rows(s_cali_axes.value_row, 3);
  ui_set_color(UI_COLOR_GREEN);
  for (int a = 0; a < 3; a++) {
    char line[64];
    snprintf(line, sizeof line, "%s %5.1f", s_cali_axes.item->labels[a],
             ev.data[a]);
    ui_show_text(s_cali_axes.value_row + a, 0, line);
  }
  gr_flip();
  cali_draw_unlock();
}

void axes_worker(void) {
  sensors_event_t events[SENSOR_POLL_EVENTS];
  while (s_cali_axes.running.load()) {
    int n = sensor_worker_poll(__func__, events, SENSOR_POLL_EVENTS);
    // A failed poll ends only the live display; the calibration carries on without it.
    if (n < 0) break;
    for (int i = 0; i < n; i++) {
      if (events[i].type != s_cali_axes.type) continue;
      show_values(events[i]);
      cali_pause_per_event();
    }
  }
}

int run_axes_calibration(const cali_item* item, void* (*worker)(void*)) {
  const char* name = g_config.sensor_name_table[item->role];
  // Stays 0, neither passed nor failed, when the client does not load or the sensor cannot be
  // enabled.
  int verdict = 0;
  cali_worker w;
  cali_worker_init(&w);
  int row = sensor_screen_open(item->title, name);
  if (sensor_load_once(row) < 0) {
    row = sensor_show_open_failed(row);
    sensor_wait_ms(1000);
  } else {
    ui_set_color(UI_COLOR_GREEN);
    row = ui_show_text(row, 0, item->start_text);
    gr_flip();
    s_cali_axes.item = item;
    s_cali_axes.value_row = row;
    // Skips the three value rows: with value_row 4 the values take rows 4 to 6, a hint goes on row
    // 7 and the verdict on row 8.
    row += 3;
    cali_send(CALI_CMD_START, item->hub_type, 1, true);
    int id = sensor_enable(name);
    if (id < 0) {
      sensor_show_open_failed(s_cali_axes.value_row);
    } else {
      // The worker compares events with this type, so it is set after enabling yields the id and
      // before the thread starts.
      s_cali_axes.type = sSensorList[id].type;
      cali_worker_start(&w, &s_cali_axes.running, worker);
      sensor_wait_ms(kCalibrationWaitMs);
      // For the gyroscope, hub type 4, the commands are "0 4 1" before the wait, then "1 4 1" and
      // "3 4 1" from here.
      verdict = cali_calibrate(item->hub_type, false, item->on_not_ready);
    }
  }
  // Reached on the failure paths too, which is why w is initialised before anything can fail.
  // Stopping comes before the verdict is drawn.
  cali_worker_stop(&w, &s_cali_axes.running);
  cali_show_verdict(row + 1, verdict);
  sensor_wait_ms(1000);
  sensor_disable(name);
  gr_flip();
  return sensor_item_finish(item->case_id, verdict);
}

}  // namespace

void* asensorcali_thread(void*) {
  axes_worker();
  return nullptr;
}
void* gsensorcali_thread(void*) {
  axes_worker();
  return nullptr;
}
void* msensorcali_thread(void*) {
  axes_worker();
  return nullptr;
}

int cali_asensor_start(void) {
  return run_axes_calibration(&kAccel, asensorcali_thread);
}
int cali_gsensor_start(void) {
  return run_axes_calibration(&kGyro, gsensorcali_thread);
}
int cali_msensor_start(void) {
  return run_axes_calibration(&kMagnetic, msensorcali_thread);
}

// Call this only with no worker running: show_values dereferences item, which becomes null here.
void cali_axes_reset(void) {
  s_cali_axes.item = nullptr;
  s_cali_axes.type = 0;
  s_cali_axes.value_row = 0;
  s_cali_axes.running.store(0);
}
