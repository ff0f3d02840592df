// The opening and the end that every sensor item and calibration shares.
#include <time.h>
#include <unistd.h>

#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "platform/wait_time.h"
#include "result_store.h"
#include "sensor_items.h"

// Holds the steps that sensor items go through before and after their own work: opening the
// screen, loading the client, reporting a failure, and saving the verdict. The screen helpers pass
// the next free row along, so callers can stack their lines. senloaded carries the load result
// from one item to the next.
int senloaded = -1;

namespace {

const long kFinishWaitMs = 500;

}  // namespace

int sensor_screen_open(const char* title, const char* info) {
  ui_fill_locked();
  ui_show_title(title);
  ui_set_color(UI_COLOR_WHITE);
  int row = ui_show_text(2, 0, TEXT_SENSOR_INFO);
  if (info != nullptr) row = ui_show_text(row, 0, info);
  return row;
}

int sensor_load_once(int row) {
  // Zero counts as loaded; a negative result falls through and tries the load again.
  if (senloaded >= 0) return senloaded;
  ui_set_color(UI_COLOR_WHITE);
  ui_show_text(row, 0, TEXT_SENSOR_WAIT_OPEN);
  gr_flip();
  senloaded = sensor_load();
  LOGD("%s: sensor_load = %d\n", __func__, senloaded);
  ui_clear_rows(row, 1);
  return senloaded;
}

int sensor_show_open_failed(int row) {
  ui_set_color(UI_COLOR_RED);
  row = ui_show_text(row, 0, TEXT_SENSOR_OPEN_FAILED);
  gr_flip();
  return row;
}

void sensor_show_passed(int row) {
  ui_set_color(UI_COLOR_GREEN);
  ui_show_text(row, 0, TEXT_TEST_PASSED);
  gr_flip();
}

int sensor_worker_poll(const char* who, sensors_event_t* events, int count) {
  int n = sensor_poll(events, count);
  if (n < 0) LOGE("%s: poll failed (%d)\n", who, n);
  return n;
}

void sensor_wait_ms(long ms) {
  // usleep takes microseconds, so 500 ms becomes 500000 before scaling.
  usleep((useconds_t)phone_wait_us(ms * 1000));
}

long sensor_now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 12 s and 345678901 ns give 12345; the rest of the millisecond is dropped.
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

int sensor_item_finish(uint8_t case_id, int verdict) {
  save_result(case_id, (uint8_t)verdict);
  sensor_wait_ms(kFinishWaitMs);
  return verdict;
}

void sensor_items_reset(void) {
  senloaded = -1;
  axis_tests_reset();
  msensor_reset();
  lsensor_reset();
  psensor_reset();
  sensor_cali_reset();
}
