// Case 47, the flashlight test: the flash worker lights the flashes as case
// 8's support value says (steady, blinking or not at all) until the
// operator answers; both flashes are off afterwards.
#include <pthread.h>

#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "item_wait.h"
#include "output_devices.h"
#include "result_store.h"
#include "test_items.h"

namespace {

const int kCaseFlashlight = 47;

}  // namespace

int test_flashlight_start(void) {
  ui_fill_locked();
  ui_show_title("- 手电筒测试");
  flashthread_run.store(1);
  pthread_t thread;
  int err = pthread_create(&thread, nullptr, flash_thread, nullptr);
  if (err != 0) LOGE("%s: pthread_create failed: %d\n", __func__, err);
  int ret = ui_handle_button("成功", nullptr, "失败");
  gr_flip();
  flashthread_run.store(0);
  if (err == 0) pthread_join(thread, nullptr);
  close_flash_light(-1);
  gr_flip();
  save_result(kCaseFlashlight, ret);
  item_wait_ms(500);
  return ret;
}
