// Case 41, the fingerprint test: drives the fingerprint module through its
// factory library, loaded at run time, and passes when the module
// initialises, passes its three self-tests and then detects a finger within
// about ten seconds.
#include <dlfcn.h>

#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "item_verdict.h"
#include "item_wait.h"
#include "platform/phone_root.h"
#include "result_store.h"
#include "test_items.h"

namespace {

const int kCaseFingerprint = 41;
const char kLibrary[] = "/vendor/lib/libfactorylib.so";
const int kDetectTries = 100;
const long kDetectPauseMs = 100;

typedef int (*module_call)(void);

// Looks up and calls `name`: its result, or -1 when the symbol is missing
// (logged with its name).
int call(void* lib, const char* name, int* missing) {
  module_call fn = (module_call)dlsym(lib, name);
  if (fn == nullptr) {
    LOGE("%s: no %s in %s: %s\n", __func__, name, kLibrary, dlerror());
    *missing = 1;
    return -1;
  }
  return fn();
}

// Steps 4-7 past the init: 1 when a finger was detected.
int self_tests_and_detect(void* lib, int* row, int* missing) {
  if (call(lib, "spi_test", missing) == -1) return 0;
  if (call(lib, "interrupt_test", missing) == -1) return 0;
  ui_set_color(UI_COLOR_WHITE);
  *row = ui_show_text(*row, 0, "请在10秒内将手指放在指纹传感器上");
  gr_flip();
  if (call(lib, "deadpixel_test", missing) == -1) return 0;
  module_call detect = (module_call)dlsym(lib, "finger_detect");
  if (detect == nullptr) {
    LOGE("%s: no finger_detect in %s: %s\n", __func__, kLibrary, dlerror());
    *missing = 1;
    return 0;
  }
  for (int i = 0; i < kDetectTries; i++) {
    int r = detect();
    if (r >= 0) return 1;
    if (r != -1) return 0;
    LOGD("not detect fingerprint, try again...\n");
    if (i + 1 < kDetectTries) item_wait_ms(kDetectPauseMs);
  }
  return 0;
}

}  // namespace

int test_fingersor_start(void) {
  ui_fill_locked();
  ui_show_title("- 指纹传感器");
  ui_set_color(UI_COLOR_WHITE);
  ui_show_text(2, 0, "请勿触碰指纹检测模组,按“开始”键初始化模组");
  gr_flip();
  while (ui_wait_button(nullptr, "开始", nullptr) != KEY_VIR_NEXT_PAGE) {
  }
  ui_fill_locked();
  ui_show_title("- 指纹传感器");
  ui_set_color(UI_COLOR_WHITE);
  int row = ui_show_text(2, 0, "指纹模组正在初始化...");
  gr_flip();
  int ret = 2;
  int missing = 0;
  // Loaded once and kept: the module's code may still run after a test.
  void* lib = dlopen(phone_path(kLibrary), RTLD_LAZY);
  if (lib == nullptr) {
    LOGE("%s: dlopen %s failed: %s\n", __func__, kLibrary, dlerror());
    ui_clear_rows(2, 2);
    ui_set_color(UI_COLOR_RED);
    row = ui_show_text(2, 0, "指纹库加载失败!");
  } else {
    int init = call(lib, "factory_init", &missing);
    ui_clear_rows(2, 2);
    if (init == -1) {
      ui_set_color(UI_COLOR_RED);
      row = ui_show_text(2, 0, "指纹模组初始化失败!");
    } else {
      ui_set_color(UI_COLOR_GREEN);
      row = ui_show_text(2, 0, "指纹模组初始化完成");
      if (self_tests_and_detect(lib, &row, &missing)) ret = 1;
      // An initialised module is always shut down, after failures too.
      int dummy = 0;
      if (call(lib, "factory_exit", &dummy) == -1)
        LOGE("%s: factory_exit failed\n", __func__);
    }
  }
  item_show_verdict(row, ret == 1);
  save_result(kCaseFingerprint, ret);
  item_wait_ms(500);
  return ret;
}
