// Battery and charger nodes. All on the main thread.
#include "battery.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "brim_log.h"
#include "node_read.h"
#include "platform/node_write.h"
#include "sleeper.h"

namespace {

const char kTempNode[] = "/sys/class/power_supply/battery/temp";
const char kStopChargeNode[] = "/sys/class/power_supply/battery/stop_charge";
const char kCurrentNode[] = "/sys/class/power_supply/battery/real_time_current";
const char kFguNode[] = "/sys/class/power_supply/zelqfgu/fgu_current";
const int kTempChars = 4;
// Each switch of the charger pays this wait, even when the write failed, because the sleep comes
// before the result is checked.
const long kChargerSettleMs = 300;
const int kCurrentSamples = 20;
const long kCurrentSampleMs = 25;
const int kCurrentMinSum = 1020;
const int kCurrentMinAverage = 50;
const int kCurrentText = 64;

}  // namespace

int batGetTempureValue(char* text) {
  memset(text, 0, BAT_TEMP_TEXT);
  bool opened = false;
  // Only a failed open counts as an error. When the node opened but the read failed, the result is
  // still 0, so callers must judge the text itself.
  if (node_read_text(kTempNode, text, kTempChars, &opened) < 0 && !opened) {
    BLOGE("open '%s' error: %s", kTempNode, strerror(errno));
    return -1;
  }
  return 0;
}

int batEnableCharger(int on) {
  // The node stops charging, so the values are inverted: on writes "0" and off writes "1".
  int fd = phone_node_open(kStopChargeNode);
  if (fd < 0) {
    BLOGE("open '%s' error: %s", kStopChargeNode, strerror(errno));
    return fd;
  }
  // The node takes the text with its terminator.
  ssize_t n = phone_node_write(fd, on ? "0" : "1", 2);
  // Kept before the close and the sleep, either of which may overwrite errno.
  int err = errno;
  phone_node_close(fd);
  brim_sleep_ms(kChargerSettleMs);
  // A short write sets no errno, so it is reported as EIO.
  if (n != 2) {
    BLOGE("write error: %s", strerror(n < 0 ? err : EIO));
    return -1;
  }
  return 0;
}

int batGetRealTimeCurrent(void) {
  long long sum = 0;  // 20 samples of any int value fit
  int num = 0;
  for (; num < kCurrentSamples; num++) {
    char text[kCurrentText + 1];
    bool opened = false;
    ssize_t n = node_read_text(kCurrentNode, text, kCurrentText, &opened);
    if (!opened) {
      BLOGE("open '%s' error: %s", kCurrentNode, strerror(errno));
      return -1;
    }
    // A failed read ends the sampling but keeps the sum so far, which can still pass.
    if (n < 0) {
      BLOGE("read RealTimeCurrent error: %s", strerror(errno));
      break;
    }
    sum += atoi(text);
    brim_sleep_ms(kCurrentSampleMs);
  }
  BLOGD("curr = %lld,num = %d", sum, num);
  // The sum decides, and the average is only logged. With 1019 the test fails and the log shows
  // 50, since the division by 20 truncates.
  if (sum < kCurrentMinSum) {
    BLOGD("curr = %lld, min = %d", sum / kCurrentSamples, kCurrentMinAverage);
    return -1;
  }
  return 0;
}

int batGetFGUCurrent(void) {
  char text[kCurrentText + 1];
  if (node_read_text(kFguNode, text, kCurrentText) < 0) {
    BLOGE("read '%s' error: %s", kFguNode, strerror(errno));
    return -1;
  }
  // Text that does not start with a number gives 0 from atoi and so counts as not charging.
  return atoi(text) < 1 ? -1 : 0;
}

int batStatus(void) {
  // The sampling sleeps about 500 ms in all, and the gauge is read only when it fails.
  if (batGetRealTimeCurrent() == 0) return 0;
  return batGetFGUCurrent();
}
