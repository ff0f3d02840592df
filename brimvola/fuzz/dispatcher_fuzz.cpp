// Feeds the dispatcher arbitrary requests (0 to 2048 bytes, any command
// byte) as the connection loop would, with the simulated kernel driver, an
// I2C device and the RTC text behind it. A count larger than the reply
// area, or any sanitizer report, is a finding.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <android/log.h>

#include "command_table.h"
#include "debug_mirror.h"
#include "kernel_driver.h"
#include "platform/wait_time.h"
#include "rtc_time.h"
#include "scratch_root.h"
#include "sleeper.h"

namespace {

void no_sleep(long) {}

// The phone the requests run on, made once and removed at exit.
ScratchRoot* lay_out_phone() {
  static ScratchRoot root;
  root.write(DRV_IMAGE_PATH, "image");
  root.write(DRV_NODE_PATH, "");
  root.write("/host/i2c/2-1c", std::string(16, '\x33'));
  root.write(RTC_TEXT_PATH, "rtc_time\t: 10:22:33\nrtc_date\t: 2024-01-01\n");
  root.mkdirs("/data");
  root.mkdirs("/host/devices");
  __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
  brim_set_sleeper(no_sleep);
  // Commands that wait for the operator (20 s key waits) wait a moment.
  phone_time_set_scale(0.0001);
  test_table_clear();
  test_register_builtins();
  return &root;
}

// The judged backlight test waits for the operator's verdict without a
// limit, as it must on the phone: no fuzzing input can end it.
bool waits_without_limit(const unsigned char* rx, size_t size) {
  const size_t cmd = TEST_HEADER_SIZE - 1;
  return size > cmd && rx[cmd] == 12 && rx[TEST_HEADER_SIZE] == 0x20 &&
         rx[TEST_HEADER_SIZE + 1] == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchRoot* root = lay_out_phone();
  (void)root;
  if (size > TEST_REQ_MAX) return 0;
  // The judged LCD check waits for the operator's verdict without a bound.
  if (size > 8 && data[7] == 2 && data[8] == 32) return 0;
  // The receive area as the connection loop leaves it: zeroed, then read.
  static unsigned char rx[TEST_REQ_MAX];
  static unsigned char rsp[TEST_RSP_CAPACITY];
  memset(rx, 0, sizeof rx);
  if (size > 0) memcpy(rx, data, size);
  if (waits_without_limit(rx, size)) return 0;
  int count = test_DoTest(rx, (int)size, rsp, TEST_RSP_CAPACITY);
  if (count > TEST_RSP_CAPACITY) __builtin_trap();
  // The mirror a request switched on writes a file per log line: off again.
  dbg_mirror_reset();
  return 0;
}
