// Case 23 "GPS定位": the worker that judges the satellites once a second,
// its screen, the test and its pretest.
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "common/ui_geometry.h"
#include "gps_test.h"
#include "platform/wait_time.h"
#include "radio_pretest.h"
#include "result_store.h"
#include "test_items.h"

namespace {

const uint8_t kCaseGps = 23;
const int kPassCount = 4;
const int kPassSnr = 34;
const long kTimeoutMs = 31000;
const int kCountdownStart = 30;
const long kRoundMs = 1000;
const long kAfterPassMs = 3000;
const long kAfterFailMs = 1000;
const long kAfterTestMs = 500;
const int kResultRow = 4;
const int kListRow = 6;  // "GPS NUM", then one row per satellite

long now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

void wait_ms(long ms) {
  usleep((useconds_t)phone_wait_ms(ms) * 1000);
}

// The last report, copied under the lock.
int snapshot(int* snr) {
  pthread_mutex_lock(&gps_test_state.sv_lock);
  int count = gps_test_state.count;
  memcpy(snr, gps_test_state.snr, sizeof(int) * (size_t)count);
  pthread_mutex_unlock(&gps_test_state.sv_lock);
  return count;
}

// The worker judges once the test's button wait is up: its drawing then
// never meets the wait's own (the colour and the surface are shared), and
// its verdict reaches the queue the wait reads rather than one the wait
// empties first. The wait's start is seen under the key-queue lock.
void wait_for_button_wait(unsigned long waits_before) {
  while (ui_key_wait_count() == waits_before && gps_test_state.running.load())
    usleep(1000);
}

// A worker's verdict, only while the test still waits for one.
void post_verdict(int verdict) {
  if (gps_test_state.running.load()) ui_push_result(verdict);
}

void* processThread_show(void* waits_before) {
  pthread_mutex_lock(&gps_test_state.sv_lock);
  gps_test_state.count = 0;
  pthread_mutex_unlock(&gps_test_state.sv_lock);
  gps_test_state.countdown = kCountdownStart;
  wait_for_button_wait((unsigned long)(uintptr_t)waits_before);
  while (gps_test_state.running.load()) {
    int snr[GPS_MAX_SNR];
    int count = snapshot(snr);
    if (gps_satellites_pass(count, snr)) {
      gps_show_result(1);
      post_verdict(1);
      wait_ms(kAfterPassMs);
      break;
    }
    if (now_ms() - gps_test_state.open_ms >= phone_wait_ms(kTimeoutMs)) {
      gps_show_result(0);
      post_verdict(2);
      wait_ms(kAfterFailMs);
      break;
    }
    gps_show_result(2);
    wait_ms(kRoundMs);
    gps_test_state.countdown--;
  }
  return NULL;
}

// Satellite rows that fit on the screen from kListRow on.
int rows_that_fit(int wanted) {
  int last = max_rows + 1;  // text rows are numbered from 2
  int room = last - kListRow + 1;
  if (room < 0) room = 0;
  return wanted < room ? wanted : room;
}

}  // namespace

int gps_satellites_pass(int count, const int* snr) {
  if (count < kPassCount) return 0;
  for (int i = 0; i < count && i < GPS_MAX_SNR; i++)
    if (snr[i] > kPassSnr) return 1;
  return 0;
}

void gps_show_result(int type) {
  char line[64];
  switch (type) {
    case 0:
      snprintf(line, sizeof(line), "%s", "测试失败!");
      break;
    case 1:
      snprintf(line, sizeof(line), "%s", "测试成功!");
      break;
    case 2:
      snprintf(line, sizeof(line), "%s, %ds", "扫描中...",
               gps_test_state.countdown);
      break;
    default:
      LOGE("%s: wrong show result %d\n", __func__, type);
      return;
  }
  ui_clear_rows(kResultRow, 2);
  ui_set_color(UI_COLOR_WHITE);
  ui_show_text(kResultRow, 0, line);

  int snr[GPS_MAX_SNR];
  int count = snapshot(snr);
  // The rows of the list shown before go, whatever it held.
  int shown = gps_test_state.drawn_rows > count + 1 ? gps_test_state.drawn_rows
                                                    : count + 1;
  ui_clear_rows(kListRow, rows_that_fit(shown));
  ui_set_color(UI_COLOR_WHITE);  // the clearing left the background colour
  snprintf(line, sizeof(line), "GPS NUM: %d", count);
  ui_show_text(kListRow, 0, line);
  gr_flip();
  int rows = rows_that_fit(count + 1);
  for (int i = 0; i + 1 < rows; i++) {
    snprintf(line, sizeof(line), "GPS SNR: %d", snr[i]);
    ui_show_text(kListRow + 1 + i, 0, line);
  }
  gps_test_state.drawn_rows = rows;
  gr_flip();
}

int test_gps_start(void) {
  ui_fill_locked();
  ui_show_title("- GPS定位");
  ui_set_color(UI_COLOR_WHITE);
  ui_show_text(2, 0, "请等待...");
  gr_flip();
  if (gpsOpen() < 0) {
    LOGE("%s: gps open failed\n", __func__);
    return -1;
  }
  gps_test_state.open_ms = now_ms();
  gps_test_state.drawn_rows = 0;
  gps_test_state.running = 1;
  pthread_t worker;
  void* waits_before = (void*)(uintptr_t)ui_key_wait_count();
  bool started =
      pthread_create(&worker, NULL, processThread_show, waits_before) == 0;
  if (!started) LOGE_FAIL("worker not started");
  usleep(10 * 1000);
  int ret = ui_handle_button("成功", NULL, "失败");
  gps_test_state.running = 0;
  if (started) pthread_join(worker, NULL);
  gpsClose();
  save_result(kCaseGps, (uint8_t)ret);
  wait_ms(kAfterTestMs);
  return ret;
}

int test_gps_pretest(void) {
  return radio_pretest(__func__, kCaseGps, sPreTest.load());
}
