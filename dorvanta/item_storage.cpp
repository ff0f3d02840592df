// Case 14, the memory-card test (and its pretest for the automatic
// series): the card is present, mounted, its size shown and a file on the
// storage written and read back. Case 45, the eMMC test: the internal
// memory is present and its capacity shown.
#include "item_storage.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "devices/device_seam.h"
#include "item_nodes.h"
#include "item_verdict.h"
#include "item_wait.h"
#include "platform/command_runner.h"
#include "platform/root_files.h"
#include "result_store.h"
#include "test_items.h"

namespace {

// Checks the memory card and the internal memory and stores 1 for pass or 2 for fail.
// test_sdcard_start opens the device, mounts it, reads its size and then checks a file, while the
// pretest judges by the open alone. test_emmc_start needs the memory's node and a readable size.
// The results start at 2 and change only when the deciding step succeeds, so an early exit counts
// as a failure.
const int kCaseSdcard = 14;
const int kCaseEmmc = 45;
const int kPatternBytes = 512;
const size_t kStoragePathMax = 4096;

// The read-write check of "test.txt" in the storage folder: 1 when the
// 512-byte pattern reads back.
int storage_read_write(void) {
  const char* dir = getenv("SECONDARY_STORAGE");
  // Asked only when the first variable is unset; one that is set but empty is kept and gives the
  // path "/test.txt".
  if (dir == nullptr) dir = getenv("EXTERNAL_STORAGE");
  if (dir == nullptr) {
    LOGE("%s: no storage folder set\n", __func__);
    return 0;
  }
  char path[kStoragePathMax];
  int n = snprintf(path, sizeof path, "%s/test.txt", dir);
  // snprintf returns the length it needed, so a value of at least the buffer size means the path
  // was cut and would name a different file.
  if (n < 0 || (size_t)n >= sizeof path) {
    LOGE("%s: storage path too long\n", __func__);
    return 0;
  }
  // An existing file is not truncated: its first 512 bytes are overwritten and the rest stays. The
  // file is left in place afterwards.
  int fd = phone_open_beneath(path, O_RDWR | O_CREAT, 0666);
  if (fd < 0) {
    LOGE_FAIL("open %s failed", path);
    return 0;
  }
  unsigned char pattern[kPatternBytes];
  unsigned char back[kPatternBytes];
  // Runs through 0 to 255 twice, so byte 256 is 0 again and byte 511 is 255.
  for (int i = 0; i < kPatternBytes; i++) pattern[i] = (unsigned char)(i % 256);
  int ok = 0;
  // The chain stops at the first step that fails, and a short write or read counts as a failure.
  // Each outcome reaches the close below.
  if (write(fd, pattern, sizeof pattern) != (ssize_t)sizeof pattern) {
    LOGE_FAIL("write %s failed", path);
  } else if (lseek(fd, 0, SEEK_SET) != 0) {
    LOGE_FAIL("seek %s failed", path);
  } else if (read(fd, back, sizeof back) != (ssize_t)sizeof back) {
    LOGE_FAIL("read %s failed", path);
  } else if (memcmp(pattern, back, sizeof back) != 0) {
    LOGE("%s: %s reads back other bytes\n", __func__, path);
  } else {
    ok = 1;
  }
  close(fd);
  return ok;
}

}  // namespace

int test_sdcard_pretest(void) {
  // The command's result is not looked at; the verdict rests on the open that follows.
  phone_system(SDCARD_PRETEST_MOUNT);
  int fd = phone_dev_open(SDCARD_DEVICE, O_RDWR);
  int ret = 2;
  if (fd >= 0) {
    ret = 1;
    phone_dev_close(fd);
  } else {
    LOGE_FAIL("open %s failed", SDCARD_DEVICE);
  }
  save_result(kCaseSdcard, ret);
  return ret;
}

int test_sdcard_start(void) {
  ui_fill_locked();
  ui_show_title("- 存储卡");
  ui_set_color(UI_COLOR_WHITE);
  int row = ui_show_text(2, 0, "存储卡测试开始:");
  gr_flip();
  int ret = 2;
  int fd = phone_dev_open(SDCARD_DEVICE, O_RDWR);
  // Runs once; the loop form lets a failed step break out to the shared verdict, close and save
  // below.
  do {
    if (fd < 0) {
      LOGE_FAIL("open %s failed", SDCARD_DEVICE);
      ui_set_color(UI_COLOR_RED);
      row = ui_show_text(row, 0, "未检测到存储卡");
      break;
    }
    ui_set_color(UI_COLOR_GREEN);
    row = ui_show_text(row, 0, "检测到存储卡");
    gr_flip();
    // A failed mount, for instance of a card that is mounted already, is logged and the test goes
    // on.
    if (phone_mount(SDCARD_DEVICE, SDCARD_MOUNT_POINT, "vfat", 0, nullptr) != 0)
      LOGE_FAIL("mount %s on %s failed", SDCARD_DEVICE, SDCARD_MOUNT_POINT);
    char text[72];
    if (item_read_node(SDCARD_SIZE_NODE, text, sizeof text, 64) < 0) {
      LOGE_FAIL("read %s failed", SDCARD_SIZE_NODE);
      ui_set_color(UI_COLOR_RED);
      row = ui_show_text(row, 0, "存储卡容量检测失败!");
      break;
    }
    unsigned long sectors = strtoul(text, nullptr, 0);
    ui_set_color(UI_COLOR_GREEN);
    row = ui_show_text(row, 0, "存储卡容量:");
    char line[64];
    // The node counts 512-byte sectors, 2048 to a megabyte, hence the shift by 11: 15523840
    // sectors show as 7580 MB.
    snprintf(line, sizeof line, "%ld MB", (long)(sectors >> 11));
    row = ui_show_text(row, 0, line);
    gr_flip();
    if (!storage_read_write()) {
      ui_set_color(UI_COLOR_RED);
      row = ui_show_text(row, 0, "读写测试失败!");
      break;
    }
    ui_set_color(UI_COLOR_GREEN);
    row = ui_show_text(row, 0, "读写测试成功!");
    gr_flip();
    row = ui_show_text(row, 0, "测试成功!");
    ret = 1;
  } while (0);
  // Each failing step has already drawn its own reason, and this adds the overall result on the
  // row below.
  if (ret != 1) {
    ui_set_color(UI_COLOR_RED);
    ui_show_text(row, 0, "测试失败!");
  }
  gr_flip();
  item_wait_ms(1000);
  if (fd >= 0) phone_dev_close(fd);
  save_result(kCaseSdcard, ret);
  item_wait_ms(500);
  return ret;
}

int test_emmc_start(void) {
  ui_fill_locked();
  ui_show_title("- EMMC");
  gr_flip();
  int ret = 2;
  int row = 2;
  char line[96];
  if (!item_node_exists(EMMC_NODE)) {
    ui_set_color(UI_COLOR_RED);
    snprintf(line, sizeof line, "%s%s", "卡状态:", "无内部存储卡");
    row = ui_show_text(row, 0, line);
  } else {
    ui_set_color(UI_COLOR_GREEN);
    snprintf(line, sizeof line, "%s%s", "卡状态:", "有内部存储卡");
    row = ui_show_text(row, 0, line);
    gr_flip();
    char text[72];
    if (item_read_node(EMMC_SIZE_NODE, text, sizeof text, 64) > 0) {
      double sectors = (double)strtoull(text, nullptr, 10);
      // Half a kilobyte per sector, divided down to gigabytes in floating point to keep the
      // fraction: 61071360 sectors show as 29.12 GB.
      snprintf(line, sizeof line, "%s %4.2f GB",
               "内部存储容量:", sectors * 0.5 / 1024 / 1024);
      row = ui_show_text(row, 0, line);
      gr_flip();
      // Reading a size is enough to pass; the capacity is shown for the operator and not compared
      // with an expected value.
      ret = 1;
    } else {
      LOGE("%s: no size in %s\n", __func__, EMMC_SIZE_NODE);
    }
  }
  item_show_verdict(row, ret == 1);
  item_wait_ms(1000);
  save_result(kCaseEmmc, ret);
  item_wait_ms(500);
  return ret;
}
