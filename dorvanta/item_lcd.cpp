// Case 0, the LCD colour test: five full-screen colours, then the operator
// says whether all five were seen.
#include "common/button_wait.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "item_wait.h"
#include "result_store.h"
#include "test_items.h"

namespace {

const int kCaseLcd = 0;
const long kColourShowMs = 500;

struct fill_colour {
  unsigned char r, g, b;
};

// White, black, red, green, blue.
const fill_colour kColours[] = {
    {255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
};

}  // namespace

int test_lcd_start(void) {
  ui_fill_locked();
  for (const fill_colour& c : kColours) {
    ui_fill_screen(c.r, c.g, c.b);
    gr_flip();
    item_wait_ms(kColourShowMs);
  }
  ui_fill_locked();
  ui_show_title("- 屏幕");
  gr_color(255, 255, 255, 255);
  int row = ui_show_text(2, 0, "测试结束!!!");
  ui_set_color(UI_COLOR_GREEN);
  ui_show_text(row, 0, "是否看到了白黑红绿蓝5种颜色？");
  gr_flip();
  item_wait_ms(10);
  int ret = ui_handle_button("成功", nullptr, "失败");
  save_result(kCaseLcd, ret);
  item_wait_ms(500);
  return ret;
}
