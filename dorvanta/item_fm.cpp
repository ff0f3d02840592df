// Case 18, the FM radio test: waits for a headset (the antenna), seeks up
// from 87.5 MHz to the first station, tunes to it, reads the signal
// strength and passes at -105 dBm or better.
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/fm_controls.h"
#include "common/graphics.h"
#include "common/input_by_name.h"
#include "common/text_ui.h"
#include "config_file.h"
#include "devices/device_seam.h"
#include "item_fm.h"
#include "item_wait.h"
#include "platform/phone_root.h"
#include "result_store.h"
#include "test_items.h"
#include "test_worker.h"

namespace {

// Runs the radio test on a worker thread while the calling thread sits in the button wait.
// test_fm_start resets the shared g_fm and starts fm_start, which waits for the headset through
// the switch node or the input device, then takes the receiver through open, power up, seek, tune,
// strength reading, power down and close. The worker reports with test_worker_post, 1 for pass and
// 2 for fail. pass_disabled keeps Pass refused until the headset wait ends.
const int kCaseFm = 18;
const char kFmDevice[] = FM_DEVICE;
const char kJackNode[] = "/sys/class/switch/h2w/state";
const unsigned long kFmPowerUp = FM_IOCTL_POWERUP;
const unsigned long kFmPowerDown = FM_IOCTL_POWERDOWN;
const unsigned long kFmTune = FM_IOCTL_TUNE;
const unsigned long kFmSeek = FM_IOCTL_SEEK;
const unsigned long kFmStrength = FM_IOCTL_GETRSSI;
const uint16_t kStartFreq = 875;  // 87.5 MHz
const int kMaxStrength = 105;     // -105 dBm
const long kHeadsetPollMs = 150;
const int kJackEventMs = 500;

// Handed to the driver by address, so field order and widths are the interface. freq counts tenths
// of a MHz.
struct fm_tune_parm {
  uint8_t err, band, space, hilo;
  uint16_t freq;
};
struct fm_seek_parm {
  uint8_t err, band, space, hilo, seekdir, seekth;
  uint16_t freq;
};
// Four bytes plus a 16-bit frequency make 6, six bytes plus one make 8. Padding would move freq
// away from where the driver expects it.
static_assert(sizeof(fm_tune_parm) == 6, "tune record");
static_assert(sizeof(fm_seek_parm) == 8, "seek record");

struct fm_state {
  test_worker worker;
  int row;
  int jack_fd;
};

// jack_fd is -1 while the node is closed. It must not start at 0, which is a valid descriptor and
// would make the first open look like a second one.
fm_state g_fm = {{}, 2, -1};

int running(void) {
  return g_fm.worker.running.load();
}

void both_buttons(void) {
  pass_disabled.store(0);
  ui_show_button("成功", nullptr, "失败");
  gr_flip();
}

void fail_button_only(void) {
  pass_disabled.store(1);
  ui_show_button(nullptr, nullptr, "失败");
  gr_flip();
}

// Node variant: 1 once a headset is in, 0 when the test stopped first.
int wait_headset_node(void) {
  int state = 0;
  // Read once before the loop, so a headset that is already in skips the prompt and the 150 ms
  // pause.
  fm_check_headset(2, &state);
  while (state == 0 && running()) {
    fm_show_headset(0);
    fail_button_only();
    item_wait_ms(kHeadsetPollMs);
    // A failed read counts as no headset, so the wait goes on instead of acting on a stale state.
    if (fm_check_headset(2, &state) != 0) state = 0;
  }
  fm_check_headset(0, nullptr);
  if (state == 0) {
    both_buttons();
    test_worker_post(&g_fm.worker, 2);
    return 0;
  }
  both_buttons();
  return 1;
}

// Event variant: the headset jack's input device. 1 once a headset is
// in, 0 when the device is missing (fail posted) or the test stopped.
int wait_headset_event(void) {
  fail_button_only();
  const char* name = g_config.sensor_name_table[get_sensor_Num("Hde")];
  int fd = name[0] ? get_sensor_name(name) : -1;
  if (fd < 0) {
    test_worker_post(&g_fm.worker, 2);
    ui_set_color(UI_COLOR_RED);
    ui_show_text(g_fm.row, 0, "zelqphone-Jack");
    gr_flip();
    item_wait_ms(1000);
    both_buttons();
    return 0;
  }
  ui_clear_rows(2, 2);
  ui_set_color(UI_COLOR_RED);
  ui_show_text(2, 0, "请重新插入耳机");
  gr_flip();
  int inserted = 0;
  while (!inserted && running()) {
    // The 500 ms timeout bounds how long a stop goes unnoticed; a timeout or an interrupted poll
    // only leads back to the running() test.
    struct pollfd p = {fd, POLLIN, 0};
    int n = phone_dev_poll(&p, 1, kJackEventMs);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    if (p.revents & (POLLHUP | POLLERR)) break;
    struct input_event ev;
    ssize_t got = phone_dev_read(fd, &ev, sizeof ev);
    // Only a whole event record counts, and only switch code 2 with value 1; a removal, value 0,
    // leaves the wait running.
    if (got == (ssize_t)sizeof ev && ev.type == EV_SW && ev.code == 2 &&
        ev.value == 1)
      inserted = 1;
  }
  both_buttons();
  phone_dev_close(fd);
  return inserted;
}

void* fm_start(void*) {
  if (!test_worker_await_ui(&g_fm.worker)) return nullptr;
  // Opening the node doubles as the test for its presence: success leaves it open for
  // wait_headset_node to read, failure selects the input device.
  int have_node = fm_check_headset(1, nullptr) == 0;
  if (have_node ? !wait_headset_node() : !wait_headset_event()) return nullptr;
  // The headset can arrive just as the test is stopped; without this check the receiver would
  // still be powered up.
  if (!running()) return nullptr;
  fm_show_headset(1);
  ui_clear_rows(g_fm.row + 1, 1);
  ui_set_color(UI_COLOR_GREEN);
  ui_show_text(g_fm.row + 1, 0, "正在搜台...");
  gr_flip();

  int fd = phone_dev_open(kFmDevice, O_RDWR);
  if (fd < 0) {
    LOGE_FAIL("open %s failed", kFmDevice);
    return nullptr;
  }
  // Power-up takes a tune record too. The same record serves the later tune, with only freq
  // changed.
  fm_tune_parm tune = {0, 1, 1, 0, kStartFreq};
  if (phone_dev_ioctl(fd, kFmPowerUp, &tune) < 0) {
    LOGE_FAIL("power up failed");
    phone_dev_close(fd);
    return nullptr;
  }
  int32_t off = 0;
  // The seek starts at 875 with seekdir 1, and the frequency it ends on is read back from the same
  // record.
  fm_seek_parm seek = {0, 1, 1, 0, 1, 4, kStartFreq};
  if (phone_dev_ioctl(fd, kFmSeek, &seek) < 0) {
    LOGE_FAIL("seek failed");
    // The receiver goes off again before the test fails.
    if (phone_dev_ioctl(fd, kFmPowerDown, &off) < 0)
      LOGE_FAIL("power down failed");
    phone_dev_close(fd);
    ui_clear_rows(g_fm.row, 1);
    gr_flip();
    ui_clear_rows(g_fm.row, 2);
    ui_set_color(UI_COLOR_RED);
    int row = ui_show_text(g_fm.row, 0, "弱信号,搜台超时");
    ui_show_text(row, 0, "收音机测试失败");
    gr_flip();
    item_wait_ms(1000);
    test_worker_post(&g_fm.worker, 2);
    return nullptr;
  }
  uint16_t freq = seek.freq;
  tune.freq = freq;
  // A failed tune is logged but does not end the test; the verdict rests on the strength read
  // next.
  if (phone_dev_ioctl(fd, kFmTune, &tune) < 0) LOGE_FAIL("tune failed");
  int32_t strength = 0;
  if (phone_dev_ioctl(fd, kFmStrength, &strength) < 0) {
    LOGE_FAIL("signal strength failed");
    // Zero lies outside the accepted 1 to 105, so a failed reading ends in the fail branch.
    strength = 0;
  }
  if (phone_dev_ioctl(fd, kFmPowerDown, &off) < 0)
    LOGE_FAIL("power down failed");
  if (phone_dev_close(fd) != 0) {
    LOGE_FAIL("close %s failed", kFmDevice);
    return nullptr;
  }
  ui_clear_rows(g_fm.row, 1);
  gr_flip();
  char line[96];
  ui_set_color(UI_COLOR_GREEN);
  // freq is in tenths, so 1017 prints as 101.7.
  snprintf(line, sizeof line, "%s:%d.%dMHz", "设置接收频率", freq / 10,
           freq % 10);
  int row = ui_show_text(g_fm.row, 0, line);
  snprintf(line, sizeof line, "%s:%d(dBm)", "当前信号强度", (int)-strength);
  row = ui_show_text(row, 0, line);
  int verdict;
  // strength is the dBm value without its minus sign, so smaller is stronger: 87 is shown as -87
  // dBm and passes, 110 as -110 dBm and fails.
  if (strength >= 1 && strength <= kMaxStrength) {
    snprintf(line, sizeof line, "%s>=-105(dBm)", "当前信号强度");
    row = ui_show_text(row, 0, line);
    ui_show_text(row, 0, "收音机测试通过");
    verdict = 1;
  } else {
    ui_set_color(UI_COLOR_RED);
    snprintf(line, sizeof line, "%s<-105(dBm)", "当前信号强度");
    row = ui_show_text(row, 0, line);
    ui_show_text(row, 0, "收音机测试失败");
    verdict = 2;
  }
  gr_flip();
  item_wait_ms(1000);
  test_worker_post(&g_fm.worker, verdict);
  return nullptr;
}

}  // namespace

int fm_check_headset(int cmd, int* state) {
  switch (cmd) {
    case 1:
      if (g_fm.jack_fd >= 0) {
        LOGE("%s: %s is already open\n", __func__, kJackNode);
        return -1;
      }
      g_fm.jack_fd = open(phone_path(kJackNode), O_RDONLY | O_CLOEXEC);
      return g_fm.jack_fd >= 0 ? 0 : -1;
    case 2: {
      char text[16];
      ssize_t n = -1;
      // Reading at offset 0 each time gets the current state without reopening the node. One byte
      // is kept for the terminator. With the node closed n stays -1 and *state is left untouched.
      if (g_fm.jack_fd >= 0) n = pread(g_fm.jack_fd, text, sizeof text - 1, 0);
      if (n < 0) return -1;
      text[n] = '\0';
      *state = atoi(text);
      return 0;
    }
    case 0:
      if (g_fm.jack_fd < 0) {
        LOGE("%s: %s is already closed\n", __func__, kJackNode);
        return -1;
      }
      close(g_fm.jack_fd);
      g_fm.jack_fd = -1;
      return 0;
    default:
      LOGE("In error command: %d\n", cmd);
      return 0;
  }
}

void fm_show_headset(int inserted) {
  ui_clear_rows(g_fm.row, 1);
  ui_set_color(inserted ? UI_COLOR_GREEN : UI_COLOR_RED);
  ui_show_text(g_fm.row, 0, inserted ? "耳机已插入!" : "请插入耳机!");
  gr_flip();
}

int test_fm_start(void) {
  g_fm.row = 2;
  g_fm.worker.started = 0;
  ui_fill_locked();
  ui_show_title("- 收音机");
  gr_flip();
  // Set before the worker starts, because the worker itself allows Pass again after its headset
  // wait.
  pass_disabled.store(1);
  test_worker_start(&g_fm.worker, fm_start, nullptr);
  item_wait_ms(500);
  int ret = ui_handle_button("成功", nullptr, "失败");
  test_worker_stop(&g_fm.worker);
  // Done after the stop, when the worker no longer uses jack_fd. The test avoids the error log for
  // a node that is closed already.
  if (g_fm.jack_fd >= 0) fm_check_headset(0, nullptr);
  save_result(kCaseFm, ret);
  item_wait_ms(500);
  return ret;
}
