/*
 * Draws a test item's title with a Chinese and English not-built notice, then waits through key
 * timeouts until a real key arrives.
 */
#include "items_not_built.h"

#include "common/common_log.h"
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/text_ui.h"

int item_not_built(const char* title) {
  LOGI("%s: %s is not built\n", __func__, title);
  ui_fill_locked();
  ui_show_title(title);
  ui_set_color(UI_COLOR_TEXT);
  int row = ui_show_text(3, 0, "该测试项尚未实现");
  ui_show_text(row, 0, "(not built)");
  gr_flip();
  int key;
  do {
    key = ui_wait_key();
  } while (key == KEY_WAIT_TIMEOUT);
  return 0;
}
