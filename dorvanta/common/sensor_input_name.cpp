// Finding an input event device by (part of) its name.
#include <fcntl.h>
#include <linux/input.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <devices/device_seam.h>

#include "common_log.h"
#include "platform/phone_root.h"
#include "sensor_client.h"

namespace {

const int kInputNodes = 16;
const char kInputNodePrefix[] = "/dev/input/event";

}  // namespace

int get_sensor_name(const char* part) {
  if (part == nullptr) return -1;
  for (int n = 0; n < kInputNodes; n++) {
    char path[64];
    snprintf(path, sizeof path, "%s%d", kInputNodePrefix, n);
    LOGD("%s: input evt name = %s\n", __func__, path);
    struct stat st;
    // The nodes are numbered without gaps: the first missing one ends it.
    if (stat(phone_path(path), &st) != 0) {
      LOGE("%s: stat '%s' error!" FAIL_SUFFIX "\n", __func__, path, FAIL_ARGS);
      return -1;
    }
    int fd = phone_dev_open(path, O_RDONLY);
    if (fd < 0) {
      LOGE_FAIL("Failed to open %s", path);
      continue;
    }
    // 64 bytes asked for, one more kept for the terminator.
    char name[65] = {0};
    if (phone_dev_ioctl(fd, EVIOCGNAME(64), name) < 0) name[0] = '\0';
    if (strstr(name, part) != nullptr) {
      LOGD("%s: open '%s' OK, dev fd = %d\n", __func__, path, fd);
      int flags = fcntl(fd, F_GETFL);
      if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        LOGE_FAIL("fcntl: set to nonblock error!");
      return fd;
    }
    LOGD("%s: input evt name = %s, dev name = %s\n", __func__, path, name);
    phone_dev_close(fd);
  }
  return -1;
}
