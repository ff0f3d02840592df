// The auto-test server's kernel test driver "/dev/brimvla". The node is a
// plain file under the root (it exists while the simulated driver is
// installed). Its one control reads a register of an I2C device: device A on
// bus B is the file "<root>/host/i2c/B-A" (A in lower-case hexadecimal, as
// "2-1c" or "2-0c"), and register R is its byte R; no file, no device.
// Every control is logged to "<root>/host/devices/brimvla.log" with the whole
// record in hexadecimal, so tests see exactly what the program sent.
#include "device_model.h"
#include "sim_files.h"

#include <devices/sim_devices.h>
#include <platform/phone_root.h>

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

// The phone's control number: read-write, type 'A', number 0, 26 bytes.
static const unsigned long kI2cRead = 0xC01A4100;
enum { kRecordSize = 26, kRegisterFileMax = 256 };

static const char kNode[] = "/dev/brimvla";
static const char kLog[] = SIM_DEVICES_DIR "/brimvla.log";

static int brimvla_match(const char* phone_path, unsigned ids[3]) {
  (void)ids;
  return strcmp(phone_path, kNode) == 0;
}

static int brimvla_open(struct phone_dev_file* file, const char* host_path,
                        int flags) {
  (void)file;
  return open(host_path, flags);
}

// Byte `reg` of the device file of (bus, addr): 0 and the value, or -1 with
// errno (ENXIO: no such device; EIO: no such register).
static int read_register(unsigned bus, unsigned addr, unsigned reg,
                         uint8_t* value) {
  const char* forms[] = {"/host/i2c/%u-%x", "/host/i2c/%u-%02x"};
  for (const char* form : forms) {
    char path[64];
    snprintf(path, sizeof path, form, bus, addr);
    int fd = open(phone_path(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    uint8_t bytes[kRegisterFileMax];
    ssize_t n = pread(fd, bytes, sizeof bytes, 0);
    close(fd);
    if (n < 0 || reg >= (unsigned)n) {
      errno = EIO;
      return -1;
    }
    *value = bytes[reg];
    return 0;
  }
  errno = ENXIO;
  return -1;
}

static int brimvla_ioctl(struct phone_dev_file* file, unsigned long request,
                         void* arg) {
  (void)file;
  if (request != kI2cRead) {
    errno = ENOTTY;
    return -1;
  }
  uint8_t* rec = (uint8_t*)arg;
  char hex[2 * kRecordSize + 1];
  for (int i = 0; i < kRecordSize; i++)
    snprintf(hex + 2 * i, 3, "%02x", rec[i]);
  unsigned bus = rec[0], addr = rec[2] | rec[3] << 8,
           reg = rec[4] | rec[5] << 8;
  int rc;
  uint8_t value = 0;
  if (rec[6] != 8 || rec[9] != 4) {
    errno = EINVAL;
    rc = -1;
  } else {
    rc = read_register(bus, addr, reg, &value);
  }
  int err = errno;
  if (rc == 0) {
    rec[10] = value;
    rec[11] = 0;  // acknowledged
    sim_log_line(kLog, "i2c-read %s -> 0x%02x", hex, value);
  } else {
    sim_log_line(kLog, "i2c-read %s -> error %d", hex, err);
  }
  errno = err;
  return rc;
}

const struct phone_dev_model phone_dev_brimvla_model = {
    "brimvla", brimvla_match, brimvla_open, brimvla_ioctl, NULL, NULL, NULL,
};
