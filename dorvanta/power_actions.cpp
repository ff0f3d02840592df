// The root menu's reboot and factory reset.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cutils/android_reboot.h>

#include "common/common_log.h"
#include "platform/file_create.h"
#include "platform/root_files.h"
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
  // The whole command replaces the old file in one step, synced: no bytes
  // of an older, longer command become arguments, and power lost during
  // the write leaves the old command or the new one, never a part.
  int rc = phone_replace_file(kRecoveryCommand, kWipeArgs, kWipeArgsLen,
                              RECOVERY_COMMAND_MODE, PHONE_REPLACE_DURABLE);
  if (rc == -1) {
    LOGE_FAIL("open %s failed.", kRecoveryCommand);
    return -1;
  }
  sync();
  if (rc != 0) {
    LOGE_FAIL("write %s failed.", kRecoveryCommand);
    return -1;
  }
  LOGD("%s: mmitest select menu = %s consume time = %d\n", __func__,
       "< 恢复出厂设置", (int)(time(NULL) - start));
  usleep((useconds_t)phone_wait_us(200 * 1000));
  android_reboot(ANDROID_RB_RESTART2, 0, "recovery");
  return reboot_returned();
}
