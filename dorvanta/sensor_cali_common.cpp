// The calibration items' display workers, drawing lock and verdict line.
#include <unistd.h>

#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "sensor_cali.h"
#include "sensor_items.h"

namespace {

// Starts and stops a calibration item's display worker, and gives worker and item one mutex to
// draw under. Call cali_worker_init before any stop, because stop reads the started flag to decide
// whether to join.
pthread_mutex_t cali_draw_mutex = PTHREAD_MUTEX_INITIALIZER;
const useconds_t kPausePerEventUs = 2000;

}  // namespace

void cali_worker_init(cali_worker* w) {
  w->started = false;
}

void cali_worker_start(cali_worker* w, std::atomic<int>* running,
                       void* (*fn)(void*)) {
  // Raised before the thread exists, so a worker testing the flag on entry does not quit at once.
  running->store(1);
  w->started = pthread_create(&w->thread, nullptr, fn, nullptr) == 0;
  if (!w->started) LOGE_FAIL("cannot start the display worker");
}

void cali_worker_stop(cali_worker* w, std::atomic<int>* running) {
  running->store(0);
  // After a failed start there is no thread to join.
  if (!w->started) return;
  pthread_join(w->thread, nullptr);
  w->started = false;
}

void cali_draw_lock(void) {
  pthread_mutex_lock(&cali_draw_mutex);
}

void cali_draw_unlock(void) {
  pthread_mutex_unlock(&cali_draw_mutex);
}

void cali_pause_per_event(void) {
  usleep(kPausePerEventUs);
}

// Takes no drawing lock itself, so join the worker first.
void cali_show_verdict(int row, int verdict) {
  if (verdict == 2) {
    ui_set_color(UI_COLOR_RED);
    ui_show_text(row, 0, TEXT_CALI_FAILED);
  } else if (verdict == 1) {
    ui_set_color(UI_COLOR_GREEN);
    ui_show_text(row, 0, TEXT_CALI_PASSED);
  } else {
    ui_set_color(UI_COLOR_WHITE);
    ui_show_text(row, 0, TEXT_CALI_UNFINISHED);
  }
  gr_flip();
}

void sensor_cali_reset(void) {
  cali_axes_reset();
  cali_proximity_reset();
}
