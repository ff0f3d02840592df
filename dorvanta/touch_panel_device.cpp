/*
 * Feeds a touch test's worker from the configured panel, one input event at a time. The worker
 * opens the device and reads both axis maxima, passes them to the reader's opened callback, waits
 * for the UI, then polls and reads until it is stopped or the panel is lost. The descriptor
 * belongs to the worker throughout: callbacks may use it, but the worker closes it.
 */
#include "touch_panel_device.h"

#include <errno.h>
#include <poll.h>
#include <string.h>

#include "common/common_log.h"
#include "common/input_by_name.h"
#include "config_file.h"
#include "devices/device_seam.h"
#include "platform/wait_time.h"
#include "test_worker.h"

namespace {

const long kSelectTimeoutMs = 1000;

// On failure *max is left as it was, so callers must check the return value before using it.
int read_maximum(int fd, int axis, int* max) {
  struct input_absinfo info;
  memset(&info, 0, sizeof(info));
  if (phone_dev_ioctl(fd, EVIOCGABS(axis), &info) < 0) return -1;
  if (info.maximum <= 0) return -1;
  *max = info.maximum;
  return 0;
}

int touch_panel_open(int* max_x, int* max_y) {
  const char* name = g_config.sensor_name_table[SENSOR_ROLE_TS];
  if (name[0] == '\0') {
    LOGE("%s: no touch-screen name configured\n", __func__);
    return -1;
  }
  int fd = get_sensor_name(name);
  if (fd < 0) {
    LOGE("%s: no input device named %s\n", __func__, name);
    return -1;
  }
  if (read_maximum(fd, ABS_MT_POSITION_X, max_x) < 0 ||
      read_maximum(fd, ABS_MT_POSITION_Y, max_y) < 0) {
    LOGE("%s: mmitest can not get absinfo\n", __func__);
    // The caller gets -1 and no descriptor, so it has to be closed here.
    phone_dev_close(fd);
    return -1;
  }
  return fd;
}

// Returns 1 with a whole event in *ev, 0 when there is nothing to use and the caller may try
// again, -1 when the panel is lost.
int touch_panel_read(int fd, struct input_event* ev) {
  struct pollfd p = {fd, POLLIN, 0};
  // The bounded wait lets the worker look at its running flag again even when nobody touches the
  // panel.
  int ready = phone_dev_poll(&p, 1, (int)phone_wait_ms(kSelectTimeoutMs));
  if (ready < 0) {
    LOGE_FAIL("select error");
    return 0;
  }
  if (ready == 0) {
    LOGD("%s: select timeout\n", __func__);
    return 0;
  }
  // A device that went away would be ready for ever: the read ends there.
  if ((p.revents & POLLIN) == 0) {
    LOGE("%s: touch device hung up (revents 0x%x)\n", __func__, p.revents);
    return -1;
  }
  ssize_t ret = phone_dev_read(fd, ev, sizeof(*ev));
  if (ret == (ssize_t)sizeof(*ev)) return 1;
  // End of file and lasting errors end the panel; EAGAIN, EINTR and a partial event fall through
  // to the log line and are skipped.
  if (ret == 0 || (ret < 0 && errno != EAGAIN && errno != EINTR)) {
    LOGE_FAIL("touch device read failed");
    return -1;
  }
  LOGE("%s: sizeof(event) = %d, ret = %d\n", __func__, (int)sizeof(*ev),
       (int)ret);
  return 0;
}

}  // namespace

int touch_position(double scaled, int screen) {
  double low = -(double)screen, high = 2.0 * screen;
  // Written as a negated comparison because every comparison with NaN is false. For a 720-pixel
  // screen the results run from -720 to 1440.
  if (!(scaled >= low)) return (int)low;  // NaN too
  if (scaled > high) return (int)high;
  return (int)scaled;
}

void touch_panel_worker(test_worker* w, const touch_panel_reader* reader) {
  int max_x = 0, max_y = 0;
  int fd = touch_panel_open(&max_x, &max_y);
  if (fd < 0) {
    test_worker_post(w, 2);
    return;
  }
  reader->opened(fd, max_x, max_y);
  // When this returns false no event is read, but the descriptor is still closed below.
  if (test_worker_await_ui(w)) {
    while (w->running.load()) {
      struct input_event ev;
      int got = touch_panel_read(fd, &ev);
      if (got < 0) {
        test_worker_post(w, 2);
        break;
      }
      if (got > 0) reader->event(fd, &ev);
    }
  }
  phone_dev_close(fd);
}
