// Cases 4 and 5, the vibrator and backlight test: 2.5 s of vibration while
// the LCD and key backlights step down from their maxima in five halvings;
// the operator's one verdict is stored for both cases.
#include "common/button_wait.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "item_wait.h"
#include "output_devices.h"
#include "result_store.h"
#include "test_items.h"

namespace {

const int kCaseVibrator = 4;
const int kCaseBacklight = 5;
const int kVibrateMs = 2500;
const int kBacklightSteps = 5;
const long kStepMs = 500;

}  // namespace

int test_vb_bl_start(void) {
  int key_max = read_max_brightness(KEY_BACKLIGHT_MAX_NODE);
  int lcd_max = read_max_brightness(LCD_BACKLIGHT_MAX_NODE);
  ui_fill_locked();
  ui_show_title("- 震动和背光");
  int row = ui_show_text(2, 0, "请观察背光亮度是否变化!");
  row = ui_show_text(row, 0, "震动开始");
  gr_flip();
  enable_vibrator(kVibrateMs);
  // Full, 1/2, 1/4, 1/8 and 1/16 of each maximum (a missing maximum, -1,
  // stays -1).
  for (int i = 0; i < kBacklightSteps; i++) {
    en_lcd_backlight(lcd_max >> i);
    en_key_backlight(key_max >> i);
    item_wait_ms(kStepMs);
  }
  ui_set_color(UI_COLOR_GREEN);
  ui_show_text(row, 0, "震动结束");
  gr_flip();
  en_lcd_backlight(lcd_max);
  en_key_backlight(0);
  item_wait_ms(10);
  int ret = ui_handle_button("成功", nullptr, "失败");
  save_result(kCaseBacklight, ret);
  save_result(kCaseVibrator, ret);
  item_wait_ms(500);
  return ret;
}
