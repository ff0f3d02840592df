/*
 * Turns requests for vibration, backlight levels and flash light into writes to sysfs nodes;
 * failures are logged, and some are also returned. The flash calls choose a command by flash id
 * and send it through one shared helper. flash_thread builds its light pattern from those calls
 * and runs until flashthread_run becomes 0, so the flag must be 1 again before another run.
 */
#include "output_devices.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "case_tables.h"
#include "common/common_log.h"
#include "common/sysfs_value.h"
#include "item_wait.h"
#include "platform/node_write.h"
#include "platform/phone_root.h"

std::atomic<int> flashthread_run{1};

namespace {

const int kCaseFlash = 8;
const int kFlashSteady = 2;
const int kFlashBlinking = 1;
const int kMaxDigits = 8;

// The flash commands of flash 0 and flash 1.
const char* const kFlashOn[2] = {"0x10\n", "0x20\n"};
const char* const kFlashOff[2] = {"0x11\n", "0x21\n"};

int flash_command(const char* command) {
  int fd = phone_node_open(FLASH_NODE);
  if (fd < 0) {
    LOGE_FAIL("open %s failed", FLASH_NODE);
    return -1;
  }
  size_t len = strlen(command);
  // A partial write counts as a failure too.
  int ret = phone_node_write(fd, command, len) == (ssize_t)len ? 0 : -1;
  if (ret < 0) LOGE_FAIL("write %s failed", FLASH_NODE);
  phone_node_close(fd);
  return ret;
}

int flash_commands(int id, const char* const commands[2]) {
  if (id == 0 || id == 1) return flash_command(commands[id]);
  if (id != -1) return 0;
  // Both commands go out before either result is checked, so a failure on flash 0 does not keep
  // flash 1 from being switched.
  int first = flash_command(commands[0]);
  int second = flash_command(commands[1]);
  return first < 0 || second < 0 ? -1 : 0;
}

void set_backlight(const char* fn, const char* path, int level) {
  if (sysfs_write_value(path, level) < 0)
    LOGE_FAIL_AS(fn, "open %s failed", path);
}

}  // namespace

int enable_vibrator(int ms) {
  if (sysfs_write_value(VIBRATOR_NODE, ms) < 0) {
    LOGE_FAIL("open %s failed", VIBRATOR_NODE);
    return -1;
  }
  return 0;
}

void en_lcd_backlight(int level) {
  set_backlight(__func__, LCD_BACKLIGHT_NODE, level);
}

void en_key_backlight(int level) {
  set_backlight(__func__, KEY_BACKLIGHT_NODE, level);
}

int read_max_brightness(const char* path) {
  int fd = open(phone_path(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    LOGE_FAIL("open %s failed", path);
    return -1;
  }
  char text[kMaxDigits + 1] = {0};
  // Eight digits, at most 99999999, cannot overflow the int from atoi. A failed read ends as 0,
  // like an empty node.
  ssize_t n = read(fd, text, kMaxDigits);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  return atoi(text);
}

int open_flash_light(int id) {
  return flash_commands(id, kFlashOn);
}

int close_flash_light(int id) {
  return flash_commands(id, kFlashOff);
}

void* flash_thread(void*) {
  int mode = test_case_support(kCaseFlash);
  LOGD("%s: flash mode %d\n", __func__, mode);
  // Nothing is switched off here: after two rounds both flashes are lit, and later rounds only
  // repeat the on commands.
  for (int count = 0; mode == kFlashSteady && flashthread_run.load(); count++) {
    open_flash_light(count % 2);
    item_wait_ms(500);
  }
  // The flag is tested once per round, so a stop may go unnoticed for about two seconds.
  for (int count = 0; mode == kFlashBlinking && flashthread_run.load();
       count++) {
    int b = count % 2;
    open_flash_light(b);
    item_wait_ms(1000);
    close_flash_light(b);
    item_wait_ms(1000);
  }
  close_flash_light(-1);
  return nullptr;
}
