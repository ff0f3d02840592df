// Case 25, the OTG test: finds the board's OTG controller, waits up to 30 s
// for a cable and a USB disk and shows the disk's size for the operator to
// judge. Case 24, the real-time-clock test: three ticks of the clock must
// take between two and three seconds.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "item_clock.h"
#include "item_nodes.h"
#include "item_otg_rtc.h"
#include "item_verdict.h"
#include "item_wait.h"
#include "result_store.h"
#include "test_items.h"
#include "test_worker.h"

namespace {

const int kCaseOtg = 25;
const int kCaseRtc = 24;

// The kind picks which cable check runs, and get_udisk_size() uses it to look at the cable again.
enum otg_kind {
  OTG_NONE = -1,
  OTG_TYPE_A = 1,
  OTG_TYPE_C = 2,
  OTG_USB3 = 3,
};

// What one reading of a cable node says.
enum cable_state {
  CABLE_NODE_FAILED = -2,  // a role node that does not read: ends the check
  CABLE_UNREADABLE = -3,   // the state node does not open: a round lost
  CABLE_NONE = 0,
  CABLE_HOST = 1,
  CABLE_DEVICE = 2,
};

const char kTypeASupport[] = "/sys/bus/platform/drivers/dwc_otg/is_support_otg";
// Relative to the working folder, as the board's driver names them.
const char kTypeAStatus[] = "sys/devices/20200000.usb/otg_status";
const char kTypeAMode[] = "sys/devices/20200000.usb/mode";
const char kUsb3Enable[] =
    "/sys/devices/soc/soc:ap-ahb/20500000.usb3/host_enable";
const char kUsb3Status[] =
    "/sys/devices/soc/soc:ap-ahb/20500000.usb3/otg_status";
const char kAndroidUsbState[] = "/sys/class/android_usb/android0/state";
const char kTypeCEnable[] =
    "/sys/class/dual_role_usb/zelq_dual_role_usb/device/bbat_typec_ctrl";
const char kTypeCRole[] =
    "/sys/class/dual_role_usb/zelq_dual_role_usb/data_role";
const char kUdisk[] = "/sys/block/sda";
const char kUdiskSize[] = "/sys/block/sda/size";

// A round with a readable node waits 1 s, so 30 of them make the 30 s shown; a round with an
// unreadable one waits only 50 ms, 1.5 s for all 30.
const int kCableRounds = 30;
const int kDiskRounds = 10;
const int kFirstRow = 3;
const long kProbePauseMs = 500;

// otg_reset() sets `kind` and `row` before the worker starts; from then on only the worker uses
// them.
struct otg_state {
  test_worker worker;
  int kind;
  int row;
};

otg_state g_otg;

void otg_reset(void) {
  g_otg.worker.started = 0;
  g_otg.worker.running.store(0);
  g_otg.kind = OTG_NONE;
  g_otg.row = kFirstRow;
}

int running(void) {
  return g_otg.worker.running.load();
}

// An unreadable node counts as not containing the word. The match may lie anywhere in the first
// `max` bytes, so "enabled" or a trailing newline also passes for "enable".
int node_contains(const char* path, const char* word, size_t max) {
  char text[64];
  if (item_read_node(path, text, sizeof text, max) < 0) return 0;
  return strstr(text, word) != nullptr;
}

// "low" means a cable is in, and only then is the mode node read to tell host from device. Four
// bytes are enough for "high", and twelve hold the ten characters of "Mode = 0x1".
cable_state read_type_a(void) {
  char text[16];
  if (item_read_node(kTypeAStatus, text, sizeof text, 4) < 0)
    return CABLE_UNREADABLE;
  if (strncmp(text, "high", 4) == 0) return CABLE_NONE;
  if (strncmp(text, "low", 3) != 0) return CABLE_NONE;
  if (item_read_node(kTypeAMode, text, sizeof text, 12) < 0) {
    LOGE_FAIL("read %s failed", kTypeAMode);
    return CABLE_NODE_FAILED;
  }
  if (strstr(text, "Mode = 0x1")) return CABLE_HOST;
  if (strstr(text, "Mode = 0x0")) return CABLE_DEVICE;
  return CABLE_NONE;
}

// Here "low" alone means host, while "high" counts as device only if the Android USB state is
// configured too; otherwise there is no cable.
cable_state read_usb3(void) {
  char text[16];
  if (item_read_node(kUsb3Status, text, sizeof text, 10) < 0)
    return CABLE_UNREADABLE;
  if (strncmp(text, "low", 3) == 0) return CABLE_HOST;
  if (strncmp(text, "high", 4) == 0 &&
      node_contains(kAndroidUsbState, "CONFIGURED", 32))
    return CABLE_DEVICE;
  return CABLE_NONE;
}

cable_state read_type_c(void) {
  char text[16];
  if (item_read_node(kTypeCRole, text, sizeof text, 10) < 0)
    return CABLE_UNREADABLE;
  if (strncmp(text, "host", 4) == 0) return CABLE_HOST;
  if (strncmp(text, "device", 6) == 0) return CABLE_DEVICE;
  return CABLE_NONE;
}

// The flag is set before the buttons are drawn, so pass is already disabled when the screen
// changes.
void show_fail_button_only(void) {
  pass_disabled.store(1);
  ui_show_button(nullptr, nullptr, "失败");
  gr_flip();
}

// Ends the test failed from the worker.
void post_fail(int row) {
  ui_set_color(UI_COLOR_RED);
  ui_show_text(row, 0, "未检测到U盘");
  gr_flip();
  item_wait_ms(1000);
  test_worker_post(&g_otg.worker, 2);
}

// Up to 30 rounds for a cable: 1 host, 2 device, 0 when the wait ended
// (fail posted), -1 when the test stopped or a role node failed.
int wait_cable(cable_state (*read_state)(void)) {
  // Shows n as the seconds left, from 30 down to 1. After a -1 otg_check_thread() pauses and
  // probes again if still running, whereas 0 tells it that the fail is posted and the worker must
  // end.
  for (int n = kCableRounds; n > 0; n--) {
    if (!running()) return -1;
    cable_state s = read_state();
    if (s == CABLE_HOST || s == CABLE_DEVICE) return s;
    if (s == CABLE_NODE_FAILED) return -1;
    int row = kFirstRow;
    if (s == CABLE_UNREADABLE) {
      item_wait_ms(50);
    } else {
      ui_clear_rows(kFirstRow, 4);
      ui_set_color(UI_COLOR_RED);
      row = ui_show_text(row, 0, "OTG线未插入");
      char line[96];
      snprintf(line, sizeof line, "%s, %ds", "请在30s内插入OTG线及U盘", n);
      row = ui_show_text(row, 0, line);
      gr_flip();
      item_wait_ms(1000);
      show_fail_button_only();
    }
    if (n < 2) {
      // In the last round (n is 1) the flag is read again, since the test may have been stopped
      // during the wait above; a stopped test gets no verdict.
      if (!running()) return -1;
      post_fail(row);
      return 0;
    }
  }
  return -1;
}

}  // namespace

int is_support_otg(void) {
  char text[16];
  // The first match wins: type A goes before USB 3, and USB 3 before type C.
  if (item_read_node(kTypeASupport, text, sizeof text, 10) > 0 &&
      text[0] == '1')
    return OTG_TYPE_A;
  if (node_contains(kUsb3Enable, "enable", 10)) return OTG_USB3;
  if (node_contains(kTypeCEnable, "enable", 10)) return OTG_TYPE_C;
  return OTG_NONE;
}

int check_typeA_otg_status(void) {
  return wait_cable(read_type_a);
}

int check_usb3_otg_status(void) {
  return wait_cable(read_usb3);
}

int check_typeC_otg_status(void) {
  return wait_cable(read_type_c);
}

// Looks for the disk in up to 10 rounds of about a second. On types A and C a round without a disk
// first checks the cable again, so pulling it starts that check's own 30-round countdown; a USB 3
// board just goes on counting.
void get_udisk_size(void) {
  int row = g_otg.row;
  for (int n = kDiskRounds; n > 0 && running(); n--) {
    if (!item_node_exists(kUdisk)) {
      if (g_otg.kind == OTG_TYPE_A || g_otg.kind == OTG_TYPE_C) {
        int r = g_otg.kind == OTG_TYPE_A ? check_typeA_otg_status()
                                         : check_typeC_otg_status();
        if (r <= 0) return;
      }
      ui_clear_rows(row, 2);
      ui_set_color(UI_COLOR_RED);
      char line[96];
      snprintf(line, sizeof line, "%s, %ds", "正在检测U盘...", n);
      int next = ui_show_text(row, 0, line);
      gr_flip();
      item_wait_ms(1000);
      show_fail_button_only();
      if (n < 2) {
        if (!running()) return;
        post_fail(next);
        return;
      }
      continue;
    }
    ui_clear_rows(row, 2);
    ui_set_color(UI_COLOR_GREEN);
    int next = ui_show_text(row, 0, "检测到U盘");
    char text[72];
    // Stays 0 when the size node is unreadable or empty; 0 MB is then shown for the operator to
    // judge.
    long long sectors = 0;
    if (item_read_node(kUdiskSize, text, sizeof text, 64) > 0)
      sectors = strtoll(text, nullptr, 10);
    char line[96];
    // The node counts 512-byte sectors, 2048 to the MB, hence the shift by 11: 31260672 sectors
    // show as 15264 MB.
    snprintf(line, sizeof line, "%s %lld MB", "U盘容量:", sectors >> 11);
    ui_show_text(next, 0, line);
    gr_flip();
    pass_disabled.store(0);
    ui_show_button("成功", nullptr, "失败");
    gr_flip();
    return;
  }
}

void* otg_check_thread(void*) {
  if (!test_worker_await_ui(&g_otg.worker)) return nullptr;
  // Probing goes on after a disk was shown, so that pulling it disables the pass button again
  // through show_fail_button_only().
  while (running()) {
    g_otg.row = kFirstRow;
    g_otg.kind = is_support_otg();
    int r = -1;
    switch (g_otg.kind) {
      case OTG_TYPE_A:
        r = check_typeA_otg_status();
        break;
      case OTG_USB3:
        r = check_usb3_otg_status();
        break;
      case OTG_TYPE_C:
        r = check_typeC_otg_status();
        break;
      default:
        ui_set_color(UI_COLOR_RED);
        ui_show_text(g_otg.row, 0, "不支持OTG功能");
        gr_flip();
        item_wait_ms(500);
        show_fail_button_only();
        // A board without OTG posts 0, neither pass (1) nor fail (2), and the worker ends.
        test_worker_post(&g_otg.worker, 0);
        return nullptr;
    }
    if (r == 0) return nullptr;
    if (r > 0) {
      ui_clear_rows(kFirstRow, 2);
      ui_set_color(UI_COLOR_GREEN);
      g_otg.row = ui_show_text(kFirstRow, 0, "OTG线已插入");
      // At the device end no disk is looked for, so this branch does not enable pass.
      if (r == CABLE_DEVICE) {
        g_otg.row = ui_show_text(g_otg.row, 0, "DEVICE端");
      } else {
        g_otg.row = ui_show_text(g_otg.row, 0, "HOST端");
        get_udisk_size();
      }
      gr_flip();
    }
    // Everything may answer at once (cable in, disk present): probe again
    // only after a pause.
    item_wait_ms(kProbePauseMs);
  }
  return nullptr;
}

int test_otg_start(void) {
  otg_reset();
  ui_fill_locked();
  ui_show_title("- OTG测试");
  ui_set_color(UI_COLOR_WHITE);
  ui_show_text(2, 0, "OTG测试开始:");
  gr_flip();
  test_worker_start(&g_otg.worker, otg_check_thread, nullptr);
  pass_disabled.store(1);
  item_wait_ms(100);
  int ret = ui_handle_button("成功", nullptr, "失败");
  test_worker_stop(&g_otg.worker);
  save_result(kCaseOtg, ret);
  // The worker writes this flag too, so it is cleared only after the worker has been stopped; left
  // set, it would carry over into the next test.
  pass_disabled.store(0);
  item_wait_ms(500);
  return ret;
}

// The clock.

namespace {

time_t system_seconds(void) {
  return time(nullptr);
}

void system_precise(struct timeval* tv) {
  gettimeofday(tv, nullptr);
}

const item_clock kSystemClock = {system_seconds, system_precise};
std::atomic<const item_clock*> g_clock{&kSystemClock};

// Three ticks take the rest of the current second plus two whole ones: started 0.4 s into a
// second, they end after 2.6 s. Exactly 2000000 us fails, and so does 2999999.
const long long kRtcMinUs = 2000001;
const long long kRtcMaxUs = 2999998;

}  // namespace

void item_clock_use(const item_clock* clock) {
  // Only the pointer is kept, so the given clock must outlive its use; null brings the system
  // clock back.
  g_clock.store(clock ? clock : &kSystemClock);
}

time_t item_time(void) {
  return g_clock.load()->now_seconds();
}

void item_gettimeofday(struct timeval* tv) {
  g_clock.load()->now_precise(tv);
}

// Runs on the caller's thread without a worker: item_time() supplies the ticks and
// item_gettimeofday() measures how long three of them take.
int test_rtc_start(void) {
  ui_fill_locked();
  ui_show_title("- 实时时钟");
  gr_flip();
  struct timeval start;
  item_gettimeofday(&start);
  time_t s = item_time();
  int changes = 0;
  int row = 2;
  for (int first = 1;; first = 0) {
    time_t t = item_time();
    if (!first && t == s) {
      // Waiting for the next second: a short sleep keeps the measured
      // time within a millisecond of the tick.
      usleep(200);
      continue;
    }
    struct tm local;
    localtime_r(&t, &local);
    char date[64], clock_line[64];
    strftime(date, sizeof date, "Data:%Y/%m/%d", &local);
    strftime(clock_line, sizeof clock_line, "Time:%I:%M:%S", &local);
    ui_clear_rows(2, 3);
    ui_set_color(UI_COLOR_GREEN);
    row = ui_show_text(2, 0, date);
    row = ui_show_text(row, 0, clock_line);
    // The first pass only shows the time and leaves `s` alone, so a second that turned between the
    // two reads still counts as a tick on the next pass.
    if (first) {
      gr_flip();
      continue;
    }
    if (++changes == 3) break;
    gr_flip();
    s = t;
  }
  struct timeval end;
  item_gettimeofday(&end);
  // Widening before the multiplication avoids overflow where time_t has 32 bits. The microsecond
  // part may be negative: from 10.400000 to 13.000100 the sum is 3000000 - 399900 = 2600100, a
  // pass.
  long long elapsed = ((long long)end.tv_sec - start.tv_sec) * 1000000LL +
                      ((long long)end.tv_usec - start.tv_usec);
  LOGD("%s: elapsed %lld us\n", __func__, elapsed);
  int ret = elapsed >= kRtcMinUs && elapsed <= kRtcMaxUs ? 1 : 2;
  item_show_verdict(row, ret == 1);
  item_wait_ms(1000);
  save_result(kCaseRtc, ret);
  return ret;
}
