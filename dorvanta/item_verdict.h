// The verdict line most test items end their screen with.
#pragma once

#include "common/graphics.h"
#include "common/text_ui.h"

// "测试成功!" in green when `passed`, else "测试失败!" in red, on `row`; then
// the frame is shown.
inline void item_show_verdict(int row, bool passed) {
  ui_set_color(passed ? UI_COLOR_GREEN : UI_COLOR_RED);
  ui_show_text(row, 0, passed ? "测试成功!" : "测试失败!");
  gr_flip();
}
