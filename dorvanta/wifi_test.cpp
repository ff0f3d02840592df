// Case 22 "WIFI无线网络": the test and its pretest.
#include <stdio.h>

#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "common/ui_geometry.h"
#include "common/wifi_hw.h"
#include "daemon_senders.h"
#include "radio_pretest.h"
#include "result_store.h"
#include "test_items.h"
#include "wifi_test.h"

namespace {

const uint8_t kCaseWifi = 22;
const int kShownAps = 5;
const int kBandSplitMhz = 4000;  // above: 5 GHz; at or below: 2.4 GHz

// 1 when the scan's access points satisfy the chip's bands.
int judge(int count) {
  // A 5 GHz chip must have seen both bands, so that one dead band cannot hide behind the other:
  // 4000 and 4001 MHz count as one each and pass, 4000 alone fails.
  if (wifi_test_state.support_5g) {
    int band5 = 0, band24 = 0;
    for (int i = 0; i < count; i++)
      (wifi_test_state.aps[i].freq > kBandSplitMhz ? band5 : band24)++;
    if (band5 == 0 || band24 == 0) {
      LOGE("%s: wifi5G test failed\n", "test_wifi_start");
      return 2;
    }
  }
  return count > 0 ? 1 : 2;
}

void show_aps(int count) {
  ui_clear_rows(2, 2);
  ui_set_color(UI_COLOR_YELLOW);
  set_render_mode(1);
  ui_show_text(2, 0, "bssid  freq  signal  ssid");
  set_render_mode(0);
  gr_flip();
  int last_row = max_rows + 1;  // text rows are numbered from 2
  char line[128];
  // Each access point takes two rows, and both must fit. With max_rows 8 the last row is 9, so
  // pairs start at rows 3, 5 and 7 and a fourth is dropped.
  for (int i = 0, row = 3; i < count && i < kShownAps && row + 1 <= last_row;
       i++, row += 2) {
    const wifi_ap_t& ap = wifi_test_state.aps[i];
    ui_set_color(UI_COLOR_RED);
    snprintf(line, sizeof(line), "%s %d", ap.bssid, ap.freq);
    ui_show_text(row, 0, line);
    ui_set_color(UI_COLOR_BLUE);
    snprintf(line, sizeof(line), "%d %s", ap.signal, ap.ssid);
    ui_show_text(row + 1, 0, line);
  }
  gr_flip();
}

void show_verdict(int verdict) {
  // Half the columns that fit, less 6: width 720 and font size 30 give 24 / 2 - 6 = 6. A narrow
  // screen would go negative and is held at column 0.
  int col =
      ui_geo.font_size > 0 ? (ui_geo.width / ui_geo.font_size) / 2 - 6 : 0;
  if (col < 0) col = 0;
  ui_set_color(verdict == 1 ? UI_COLOR_GREEN : UI_COLOR_RED);
  set_render_mode(1);
  ui_show_text(max_rows / 2, col, verdict == 1 ? "测试成功!" : "测试失败!");
  set_render_mode(0);
  gr_flip();
}

}  // namespace

int test_wifi_start(void) {
  ui_fill_locked();
  ui_show_title("- WIFI无线网络");
  ui_set_color(UI_COLOR_WHITE);
  ui_show_text(2, 0, "扫描中...");
  gr_flip();

  // Starts as a fail, so a scan that could not run is shown and stored as 2.
  int verdict = 2;
  if (eng_wifi_scan_start() < 0) {
    LOGE("%s: wifi scan failed\n", __func__);
  } else {
    int count = sAPNum.load();
    verdict = judge(count);
    if (verdict == 1) show_aps(count);
  }
  show_verdict(verdict);

  flush_wcn_log();
  // Reached on each path, even after a failed open, so the driver does not stay loaded once the
  // test is over.
  wifiClose();
  save_result(kCaseWifi, (uint8_t)verdict);
  return verdict;
}

// Starts no scan of its own: it hands on the count left by the last one, which is why a failed
// scan must zero sAPNum.
int test_wifi_pretest(void) {
  return radio_pretest(__func__, kCaseWifi, sAPNum.load());
}
