// Case 44, the LED indicator test: the status LED lights blue, red and green
// in turn, half a second each, with the colour's name on screen, until the
// operator answers.
#include "common/button_wait.h"
#include "common/graphics.h"
#include "common/sysfs_value.h"
#include "common/text_ui.h"
#include "item_wait.h"
#include "output_devices.h"
#include "result_store.h"
#include "test_items.h"
#include "test_worker.h"

namespace {

const int kCaseLed = 44;
const int kLedLevel = 200;
const long kLedStepMs = 500;
const int kLedRow = 6;
const int kLedColumn = 3;

struct led_colour {
  const char* node;
  int ui_colour;
  const char* text;
};

// The order of the steps: blue, red, green, blue, ...
const led_colour kSteps[] = {
    {LED_BLUE_NODE, UI_COLOR_BLUE, "状态指示灯蓝色"},
    {LED_RED_NODE, UI_COLOR_RED, "状态指示灯红色"},
    {LED_GREEN_NODE, UI_COLOR_GREEN, "状态指示灯绿色"},
};

test_worker led_worker;

void* led_thread(void*) {
  item_wait_ms(kLedStepMs);
  if (!led_worker.running.load()) return nullptr;
  if (!test_worker_await_ui(&led_worker)) return nullptr;
  for (int n = 0; led_worker.running.load(); n++) {
    const led_colour& c = kSteps[n % 3];
    LedSetValue(c.node, kLedLevel);
    ui_set_color(c.ui_colour);
    ui_show_text(kLedRow, kLedColumn, c.text);
    gr_flip();
    item_wait_ms(kLedStepMs);
    LedSetValue(c.node, 0);
    ui_clear_rows(kLedRow, 2);
    gr_flip();
  }
  return nullptr;
}

}  // namespace

int test_led_start(void) {
  ui_fill_locked();
  ui_show_title("- LED指示灯");
  ui_set_color(UI_COLOR_GREEN);
  ui_show_text(2, 0, "请观察LED指示灯是否按照红绿蓝3种颜色顺序显示?");
  gr_flip();
  led_worker.started = 0;
  test_worker_start(&led_worker, led_thread, nullptr);
  item_wait_ms(10);
  int ret = ui_handle_button("成功", nullptr, "失败");
  test_worker_stop(&led_worker);
  save_result(kCaseLed, ret);
  item_wait_ms(500);
  return ret;
}
