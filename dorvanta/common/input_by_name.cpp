/*
 * Walks the numbered input event nodes in order, asks each for its device name through the device
 * seam, and hands the first match to the caller still open. Nodes that do not match are closed on
 * the way.
 */
#include "input_by_name.h"

#include <fcntl.h>
#include <linux/input.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "common_log.h"
#include "devices/device_seam.h"
#include "platform/phone_root.h"

namespace {

const int kEventDevicesMax = 16;
const int kNameBytes = 64;

}  // namespace

int get_sensor_name(const char* part) {
  for (int n = 0; n < kEventDevicesMax; n++) {
    char path[64];
    snprintf(path, sizeof(path), "/dev/input/event%d", n);
    LOGD("%s: input evt name = %s\n", __func__, path);
    struct stat st;
    if (stat(phone_path(path), &st) != 0) {
      LOGE_FAIL("stat '%s' error!", path);
      return -1;
    }
    int fd = phone_dev_open(path, O_RDONLY | O_CLOEXEC);
    // A node that exists but cannot be opened is skipped, while a missing one ends the search.
    if (fd < 0) {
      LOGE_FAIL("Failed to open %s", path);
      continue;
    }
    char name[kNameBytes] = {0};
    // A failed query leaves the name empty, so it matches no non-empty part.
    if (phone_dev_ioctl(fd, EVIOCGNAME(sizeof(name)), name) < 0) name[0] = 0;
    name[sizeof(name) - 1] = '\0';
    if (strstr(name, part) != nullptr) {
      LOGD("%s: open '%s' OK, dev fd = %d\n", __func__, path, fd);
      if (fcntl(fd, F_SETFL, O_NONBLOCK) < 0)
        LOGE_FAIL("fcntl: set to nonblock error!");
      return fd;
    }
    LOGD("%s: input evt name = %s, dev name = %s\n", __func__, path, name);
    phone_dev_close(fd);
  }
  return -1;
}
