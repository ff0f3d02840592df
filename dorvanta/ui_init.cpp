/*
 * Brings up display and input devices, derives the geometry and font size, then starts the
 * detached input thread.
 */
#include "ui_init.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>

#include "common/common_log.h"
#include "common/events.h"
#include "common/graphics.h"
#include "common/ui_geometry.h"

namespace {

// The screen the geometry assumes when no display answered.
const int kHeadlessWidth = 720;
const int kHeadlessHeight = 1280;

}  // namespace

int ui_init(void) {
  gr_init();
  ev_init();
  int w = gr_fb_width(), h = gr_fb_height();
  LOGD("%s: mmitest lcd_size=%d*%d\n", __func__, w, h);
  // One unusable dimension replaces both, so the geometry never mixes a real and an assumed side.
  if (w <= 0 || h <= 0) {
    w = kHeadlessWidth;
    h = kHeadlessHeight;
  }
  // Must precede the font call, which reads ui_geo.font_size, and the thread, whose touch handling
  // uses the geometry.
  ui_geometry_set(w, h);
  freetype_setsize(ui_geo.font_size);
  LOGD("%s: mmitest max_rows=%d,max_items=%d\n", __func__, max_rows, max_items);

  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int ret = pthread_create(&thread, &attr, input_thread, nullptr);
  pthread_attr_destroy(&attr);
  if (ret != 0) {
    // pthread_create returns its error number instead of setting errno, so ret is passed to the
    // log.
    LOGE_FAIL_WITH(ret, "input thread start failed");
    return -1;
  }
  return 0;
}
