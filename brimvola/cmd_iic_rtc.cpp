// Command 17 (an I2C register read through the kernel test driver) and
// command 23 (the real-time clock is there and runs).
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <devices/device_seam.h>

#include "handlers.h"
#include "kernel_driver.h"
#include "rtc_time.h"
#include "sleeper.h"

#define BRIM_LOG_TAG BRIM_TAG_TEST
#include "brim_log.h"

namespace {

enum { RTC_SHOW = 1, RTC_RUNS = 3, RTC_READ = 4 };
const long kRtcRunsWaitMs = 3000;

// Reads the RTC text from its start into `text` (RTC_TEXT_MAX + 1 bytes);
// 0, or -1 when it cannot be read.
int read_rtc(int fd, char* text) {
  memset(text, 0, RTC_TEXT_MAX + 1);
  if (fd < 0 || lseek(fd, 0, SEEK_SET) < 0) return -1;
  return phone_dev_read(fd, text, RTC_TEXT_MAX) < 0 ? -1 : 0;
}

// Sub-command 3: the clock's seconds move by three in three seconds.
int rtc_runs(int fd, unsigned char* rsp) {
  char text[RTC_TEXT_MAX + 1];
  if (read_rtc(fd, text) != 0) return -1;
  int min, sec;
  rtc_parse_time(text, &min, &sec);
  BLOGD("min_time:%d", min);
  BLOGD("sec_time:%d", sec);
  brim_sleep_ms(kRtcRunsWaitMs);
  if (read_rtc(fd, text) != 0) {
    BLOGE("read failed\r\n");
    return -1;
  }
  int new_min, new_sec;
  rtc_parse_time(text, &new_min, &new_sec);
  BLOGD("new_min_time:%d", new_min);
  BLOGD("new_sec_time:%d", new_sec);
  rsp[0] = rtc_clock_runs(sec, new_sec) ? 0 : 1;
  BLOGD("rsp[0]:%d", rsp[0]);
  return 1;
}

}  // namespace

int testIIC(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  (void)len;
  (void)rsp_size;
  BTRACE_IN();
  int addr = req[0], reg = req[1], bus = req[2], ack = req[3];
  BLOGD("addr = %02X, reg = %02X, bus = %02X, ack = %d", addr, reg, bus, ack);
  unsigned char value = 0;
  int count = -1;
  if (drvOpen() == 0 && drvI2CRead(bus, addr, reg, &value) >= 0) {
    rsp[0] = 0;
    rsp[1] = value;
    count = 2;
  }
  drvClose();
  BTRACE_OUT();
  return count;
}

int testRTC(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  (void)len;
  (void)rsp_size;
  BTRACE_IN();
  int fd = phone_dev_open(RTC_TEXT_PATH, O_RDONLY);
  char text[RTC_TEXT_MAX + 1];
  int count = -1;
  switch (req[0]) {
    case RTC_SHOW:
      if (read_rtc(fd, text) == 0) {
        BLOGD("time:%s\r\n", text);
        count = 0;
      } else {
        BLOGE("read failed\r\n");
      }
      break;
    case RTC_READ:
      count = read_rtc(fd, text) == 0 ? 0 : -1;
      break;
    case RTC_RUNS:
      count = rtc_runs(fd, rsp);
      break;
    default:
      BLOGE("unknown sub command %d", req[0]);
      break;
  }
  if (fd >= 0) phone_dev_close(fd);
  BTRACE_OUT();
  return count;
}
