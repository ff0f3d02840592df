// The kernel test driver: loading, the I2C read control, closing.
#include "kernel_driver.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>

#include <cutils/misc.h>
#include <devices/device_seam.h>

#include "platform/command_runner.h"
#include "platform/phone_root.h"
#include "sleeper.h"

#define BRIM_LOG_TAG BRIM_TAG_LINK
#include "brim_log.h"

static_assert(BRIMVLA_IOC_I2C_READ ==
                  _IOWR('A', 0, char[BRIMVLA_I2C_RECORD_SIZE]),
              "the driver's control number");

namespace {

const int kUnloadTries = 10;
const long kUnloadGapMs = 500;
const long kNodeWaitMs = 100;

// Main thread only.
struct driver_state {
  int fd;
  int open_count;
};

driver_state s_drv = {-1, 0};

// Removes the module again after its node did not open, retrying while
// the kernel says it is busy.
void unload_module(void) {
  for (int tries = 1;; tries++) {
    if (phone_unload_module(DRV_MODULE_NAME, O_NONBLOCK | O_EXCL) == 0) return;
    if (errno != EAGAIN || tries == kUnloadTries) break;
    brim_sleep_ms(kUnloadGapMs);
  }
  BLOGE_AS("rmmod", "Unable to unload driver module \"%s\": %s",
           DRV_MODULE_NAME, strerror(errno));
}

// Loads the module image; 0 or -1 (logged).
int load_module(void) {
  unsigned size = 0;
  void* image = load_file(phone_path(DRV_IMAGE_PATH), &size);
  if (image == NULL) {
    BLOGE_AS("insmod", "load file '%s' fail: %s", DRV_IMAGE_PATH,
             strerror(errno));
    return -1;
  }
  int rc = phone_load_module(DRV_IMAGE_PATH, "");
  int err = errno;
  free(image);
  if (rc != 0) {
    BLOGE_AS("insmod", "init_module '%s' fail: %s", DRV_IMAGE_PATH,
             strerror(err));
    return -1;
  }
  return 0;
}

}  // namespace

int drvOpen(void) {
  if (s_drv.fd >= 0) {
    s_drv.open_count++;
    BLOGD("already opened: cnt = %d", s_drv.open_count);
    return 0;
  }
  if (load_module() != 0) {
    BLOGE("install driver '%s' error!", DRV_IMAGE_PATH);
    return -1;
  }
  brim_sleep_ms(kNodeWaitMs);
  int fd = phone_dev_open(DRV_NODE_PATH, O_RDWR);
  if (fd < 0) {
    BLOGE("open '%s' error: %s", DRV_NODE_PATH, strerror(errno));
    unload_module();
    return -2;
  }
  s_drv.fd = fd;
  s_drv.open_count = 1;
  return 0;
}

int drvI2CRead(int bus, int addr, int reg, unsigned char* value) {
  if (s_drv.fd < 0) {
    BLOGE("uninialize!");
    return -1;
  }
  // The driver reads only the fields below; the rest is zero, never stack
  // garbage handed to the kernel.
  unsigned char rec[BRIMVLA_I2C_RECORD_SIZE] = {0};
  rec[0] = (unsigned char)bus;
  rec[2] = (unsigned char)addr;
  rec[3] = (unsigned char)(addr >> 8);
  rec[4] = (unsigned char)reg;
  rec[5] = (unsigned char)(reg >> 8);
  rec[6] = 8;
  rec[9] = 4;
  int rc = phone_dev_ioctl(s_drv.fd, BRIMVLA_IOC_I2C_READ, rec);
  if (rc < 0) BLOGE("ioctl error: %s", strerror(errno));
  *value = rec[10];
  BLOGD("data = 0x%x, 0x%x", rec[10], rec[11]);
  return rc;
}

int drvClose(void) {
  return 0;
}

int drv_open_count(void) {
  return s_drv.open_count;
}

void drv_reset(void) {
  if (s_drv.fd >= 0) phone_dev_close(s_drv.fd);
  s_drv.fd = -1;
  s_drv.open_count = 0;
}
