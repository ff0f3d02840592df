// The root menu's reboot and factory reset.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cutils/android_reboot.h>

#include "common/common_log.h"
#include "platform/file_create.h"
#include "platform/phone_root.h"
#include "platform/wait_time.h"
#include "startup.h"
#include "test_items.h"

void (*power_request_returned)(void) = NULL;

namespace {

const char kRecoveryDir[] = "/cache/recovery/";
const char kRecoveryCommand[] = "/cache/recovery/command";

// The recovery reads zero-terminated arguments: both zero bytes belong to
// the file (27 + 1 + 33 - 1 + 1 = 60 bytes).
const char kWipeArgs[] =
    "--wipe_data\n--locale=zh_CN\0--reason=wipe_data_via_recovery\n";
const size_t kWipeArgsLen = sizeof(kWipeArgs);

// A reboot request that came back: the action failed.
int reboot_returned(void) {
  if (power_request_returned != NULL) power_request_returned();
  return -1;
}

int write_all(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    data += n;
    len -= (size_t)n;
  }
  return 0;
}

}  // namespace

int phone_reboot(void) {
  LOGD("%s: ==== phone_reboot enter ====\n\n", __func__);
  sync();
  android_reboot(ANDROID_RB_RESTART2, 0, "normal");
  return reboot_returned();
}

int phone_shutdown(void) {
  time_t start = time(NULL);
  if (phone_mkdir_mode(kRecoveryDir, RECOVERY_DIR_MODE) != 0)
    LOGE_FAIL("mkdir %s failed.", kRecoveryDir);
  // Truncated: bytes of an older, longer command must not become arguments.
  int fd = phone_create_file(kRecoveryCommand, O_WRONLY | O_TRUNC,
                             RECOVERY_COMMAND_MODE);
  if (fd < 0) {
    LOGE_FAIL("open %s failed.", kRecoveryCommand);
    return -1;
  }
  int written = write_all(fd, kWipeArgs, kWipeArgsLen);
  fsync(fd);
  sync();
  close(fd);
  if (written != 0) {
    LOGE_FAIL("write %s failed.", kRecoveryCommand);
    return -1;
  }
  LOGD("%s: mmitest select menu = %s consume time = %d\n", __func__,
       "< 恢复出厂设置", (int)(time(NULL) - start));
  usleep((useconds_t)phone_wait_us(200 * 1000));
  android_reboot(ANDROID_RB_RESTART2, 0, "recovery");
  return reboot_returned();
}
