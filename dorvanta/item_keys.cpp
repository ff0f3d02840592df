// Case 3, the key test: every key of the configuration file is listed, red
// until pressed, green once pressed; it passes when all were pressed and
// fails when a key wait of 20 s passes without a key.
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "config_file.h"
#include "item_wait.h"
#include "result_store.h"
#include "test_items.h"

namespace {

const int kCaseKeys = 3;
const int kFirstKeyRow = 4;

void draw_key_list(void) {
  for (int i = 0; i < g_config.key_info_count; i++) {
    ui_set_color(g_config.key_infos[i].state ? UI_COLOR_GREEN : UI_COLOR_RED);
    ui_show_text(kFirstKeyRow + i, 0, g_config.key_infos[i].label);
  }
}

// Marks every configured key of `code` not pressed yet; returns how many.
int mark_pressed(int code) {
  int newly = 0;
  for (int i = 0; i < g_config.key_info_count; i++) {
    if (g_config.key_infos[i].key != code || g_config.key_infos[i].state)
      continue;
    g_config.key_infos[i].state = 1;
    newly++;
  }
  return newly;
}

}  // namespace

int test_key_start(void) {
  ui_fill_locked();
  ui_show_title("- 按键");
  ui_set_color(UI_COLOR_GREEN);
  ui_show_text(2, 0, "请分别点击如下按键:");
  for (int i = 0; i < g_config.key_info_count; i++)
    g_config.key_infos[i].state = 0;
  // A key left from the screen before (a worker's late verdict) is no press.
  ui_clear_key_queue();
  int pressed = 0, key = 0;
  for (;;) {
    draw_key_list();
    gr_flip();
    if (key == KEY_WAIT_TIMEOUT || pressed >= g_config.key_info_count) break;
    key = ui_wait_key();
    pressed += mark_pressed(key);
  }
  // One blank row below the list; row 6 when no key is configured.
  int row = kFirstKeyRow +
            (g_config.key_info_count > 1 ? g_config.key_info_count : 1) + 1;
  int ret;
  if (key == KEY_WAIT_TIMEOUT) {
    ui_set_color(UI_COLOR_RED);
    ui_show_text(row, 0, "测试失败!");
    ret = 2;
  } else {
    ui_set_color(UI_COLOR_GREEN);
    ui_show_text(row, 0, "测试成功!");
    ret = 1;
  }
  gr_flip();
  item_wait_ms(1000);
  save_result(kCaseKeys, ret);
  item_wait_ms(500);
  return ret;
}
