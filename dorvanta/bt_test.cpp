// Case 21 "蓝牙": one Bluetooth scan, passed when it found a device; and its
// pretest, which judges from the device list a series' background scan
// left.
#include <string.h>
#include <unistd.h>

#include "bt_scan.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "item_verdict.h"
#include "platform/wait_time.h"
#include "radio_pretest.h"
#include "result_store.h"
#include "test_items.h"

namespace {

const uint8_t kCaseBt = 21;
const int kShownDevices = 5;
const long kShowMs = 1000;

}  // namespace

int eng_bt_display(void) {
  bt_device_t shown[BT_MAX_DEVICES];
  pthread_mutex_lock(&bt_scan_state.lock);
  int count = bt_scan_state.count;
  memcpy(shown, bt_scan_state.devices, sizeof(shown));
  pthread_mutex_unlock(&bt_scan_state.lock);

  int row = 4;
  for (int i = 0; i < count; i++) {
    if (i == kShownDevices) {
      ui_set_color(UI_COLOR_WHITE);
      row = ui_show_text(row, 0, "... ...");
      break;
    }
    shown[i].addr_text[39] = '\0';
    ui_set_color(UI_COLOR_GREEN);
    row = ui_show_text(row, 0, shown[i].addr_text);
    ui_set_color(UI_COLOR_WHITE);
    row = ui_show_text(row, 0, shown[i].name);
  }
  item_show_verdict(row, count > 0);
  return count > 0 ? 0 : -1;
}

int test_bt_start(void) {
  ui_fill_locked();
  ui_show_title("- 蓝牙");
  ui_set_color(UI_COLOR_WHITE);
  int verdict = 0;
  bool scanned = false;
  if (bt_scan_running()) {
    // A series scans in the background: its list is the pretest's.
    ui_show_text(3, 0, "蓝牙正在后台测试,请稍候测试");
    gr_flip();
  } else {
    ui_show_text(2, 0, "扫描中...");
    gr_flip();
    eng_bt_scan_start();
    eng_bt_get_discovery_result(bt_device_count());
    verdict = eng_bt_display() == 0 ? 1 : 2;
    scanned = true;
  }
  if (scanned) bt_clear_devices();
  usleep((useconds_t)phone_wait_ms(kShowMs) * 1000);
  save_result(kCaseBt, (uint8_t)verdict);  // 0 stores nothing
  return verdict;
}

int test_bt_pretest(void) {
  return radio_pretest(__func__, kCaseBt, bt_device_count());
}
