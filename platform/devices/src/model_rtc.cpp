// A running real-time clock behind "/proc/driver/rtc". Without
// "<root>/host/devices/rtc.conf" the node is the plain text file the phone
// layout or a test wrote, and nothing here takes part. With it, every read
// from the start of the file makes the kernel's text anew from a simulated
// clock: it starts at the host's time when the process first opens the node
// and runs at the phone's speed (one second per phone_wait_ms(1000)), so a
// program that waits three of its seconds sees the clock move by three.
#include "device_model.h"

#include <devices/sim_devices.h>
#include <platform/phone_root.h>
#include <platform/wait_time.h>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string.h>

static const char kNode[] = "/proc/driver/rtc";
static const char kConf[] = SIM_DEVICES_DIR "/rtc.conf";

static pthread_once_t s_origin_once = PTHREAD_ONCE_INIT;
static struct timespec s_origin_real, s_origin_mono;  // set once

static void take_origin(void) {
  clock_gettime(CLOCK_REALTIME, &s_origin_real);
  clock_gettime(CLOCK_MONOTONIC, &s_origin_mono);
}

static time_t phone_clock_now(void) {
  pthread_once(&s_origin_once, take_origin);
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  double elapsed = (double)(now.tv_sec - s_origin_mono.tv_sec) +
                   (double)(now.tv_nsec - s_origin_mono.tv_nsec) / 1e9;
  double scale = phone_time_scale();
  if (scale <= 0) scale = 1;
  return s_origin_real.tv_sec + (time_t)(elapsed / scale);
}

static int rtc_match(const char* phone_path_, unsigned ids[3]) {
  (void)ids;
  struct stat st;
  return strcmp(phone_path_, kNode) == 0 && stat(phone_path(kConf), &st) == 0;
}

static int rtc_open(struct phone_dev_file* file, const char* host_path,
                    int flags) {
  (void)file;
  (void)host_path;
  if ((flags & O_ACCMODE) != O_RDONLY) {
    errno = EACCES;
    return -1;
  }
  return memfd_create("rtc", MFD_CLOEXEC);
}

static int rtc_ioctl(struct phone_dev_file* file, unsigned long request,
                     void* arg) {
  (void)file;
  (void)request;
  (void)arg;
  errno = ENOTTY;
  return -1;
}

// The text of the kernel's RTC proc file for the clock's present time.
static int rtc_text(char* out, size_t outlen) {
  time_t now = phone_clock_now();
  struct tm tm;
  gmtime_r(&now, &tm);
  return snprintf(out, outlen,
                  "rtc_time\t: %02d:%02d:%02d\n"
                  "rtc_date\t: %04d-%02d-%02d\n"
                  "alrm_time\t: 00:00:00\n"
                  "alrm_date\t: 1970-01-01\n"
                  "alarm_IRQ\t: no\n"
                  "alrm_pending\t: no\n"
                  "update IRQ enabled\t: no\n"
                  "periodic IRQ enabled\t: no\n"
                  "periodic IRQ frequency\t: 1\n"
                  "max user IRQ frequency\t: 64\n"
                  "24hr\t\t: yes\n",
                  tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday);
}

static ssize_t rtc_read(struct phone_dev_file* file, void* buf, size_t count) {
  if (lseek(file->fd, 0, SEEK_CUR) == 0) {
    char text[512];
    int len = rtc_text(text, sizeof text);
    if (ftruncate(file->fd, 0) != 0 ||
        pwrite(file->fd, text, (size_t)len, 0) != len)
      return -1;
  }
  return read(file->fd, buf, count);
}

const struct phone_dev_model phone_dev_rtc_model = {
    "rtc", rtc_match, rtc_open, rtc_ioctl, NULL, rtc_read, NULL,
};
