// File-backed device stand-ins of the simulated phone. The state of each
// device is a handful of small files under $PHONE_ROOT/dev (see README.md):
// eFuse fields can be written once, a "fail" file makes a request return its
// number without any effect, and every write request is journalled (the
// journal never holds key bytes).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/file_create.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"
#include "trusty/devices.h"

namespace {

constexpr char kRpmbSlot[] = "com.android.trusty.storage_auth.rpmb";

// Reads at most `cap` bytes of phone file `path`; the length or -1.
long read_file(const char* path, void* buf, size_t cap) {
  int fd = phone_open_regular(path, O_RDONLY, 0);
  if (fd < 0) return -1;
  size_t got = 0;
  while (got < cap) {
    ssize_t n = read(fd, (char*)buf + got, cap - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += (size_t)n;
  }
  ::close(fd);
  return (long)got;
}

// The decimal number in phone file `path`: 0 with *value set, -1 when the
// file is missing or holds no number.
int read_number(const char* path, long* value) {
  char text[32];
  long n = read_file(path, text, sizeof(text) - 1);
  if (n <= 0) return -1;
  text[n] = '\0';
  char* end;
  errno = 0;
  long v = strtol(text, &end, 0);
  if (end == text || errno) return -1;
  *value = v;
  return 0;
}

// The failure switched on for a request: its number, or 0.
int switched_failure(const char* path) {
  long v;
  return read_number(path, &v) == 0 ? (int)v : 0;
}

void journal(const char* path, const char* line) {
  FILE* f = phone_fopen_mode(path, "a", 0644);
  if (!f) return;
  fprintf(f, "%s\n", line);
  fclose(f);
}

// Writes a one-time field: -1 when it was written already.
int write_once(const char* path, const void* data, size_t len) {
  int fd = phone_create_file(path, O_WRONLY | O_EXCL, 0600);
  if (fd < 0) return errno == EEXIST ? -1 : -2;
  ssize_t n = write(fd, data, len);
  ::close(fd);
  return n == (ssize_t)len ? 0 : -2;
}

int efuse_control(uint32_t request, void* arg) {
  char fail_path[64];
  snprintf(fail_path, sizeof(fail_path), "/dev/efuse/fail.%u", request);
  if (int f = switched_failure(fail_path)) return f;
  switch (request) {
    case tdev::EFUSE_WRITE_KCE: {
      char line[32];
      snprintf(line, sizeof(line), "write kce len=%zu", tdev::KCE_LENGTH);
      journal("/dev/efuse/journal", line);
      return write_once("/dev/efuse/kce", arg, tdev::KCE_LENGTH);
    }
    case tdev::EFUSE_WRITE_ROTPK: {
      const uint8_t* a = (const uint8_t*)arg;
      char line[32];
      snprintf(line, sizeof(line), "write rotpk arg=%02x%02x", a[0], a[1]);
      journal("/dev/efuse/journal", line);
      uint8_t value[tdev::ROTPK_LENGTH];
      if (read_file("/dev/efuse/rotpk_source", value, sizeof(value)) !=
          (long)sizeof(value))
        return -2;
      return write_once("/dev/efuse/rotpk", value, sizeof(value));
    }
    case tdev::EFUSE_READ_ROTPK0: {
      // An unprogrammed field reads as zeros.
      uint8_t value[tdev::ROTPK_LENGTH] = {};
      read_file("/dev/efuse/rotpk", value, sizeof(value));
      memcpy(arg, value, sizeof(value));
      return 0;
    }
    case tdev::EFUSE_READ_LCS: {
      long lcs;
      if (read_number("/dev/efuse/lcs", &lcs) != 0) return -2;
      uint32_t v = (uint32_t)lcs;
      memcpy(arg, &v, sizeof(v));
      return 0;
    }
  }
  return -8;
}

int rpmb_control(uint32_t request, void* arg) {
  if (request != tdev::RPMB_KEY_STATE) return -8;
  uint32_t in;
  memcpy(&in, arg, sizeof(in));
  char line[32];
  snprintf(line, sizeof(line), "key state in=%u", in);
  journal("/dev/rpmb/journal", line);
  if (int f = switched_failure("/dev/rpmb/fail")) return f;
  long programmed = 0;
  read_number("/dev/rpmb/key_programmed", &programmed);
  uint32_t out = programmed ? 1 : 0;
  memcpy(arg, &out, sizeof(out));
  return 0;
}

}  // namespace

namespace tdev {

int control(uint32_t device, uint32_t request, void* arg) {
  if (!arg) return -8;
  if (device == IO_DEVICE_EFUSE) return efuse_control(request, arg);
  if (device == IO_DEVICE_RPMB_KEY) return rpmb_control(request, arg);
  return -8;
}

}  // namespace tdev

namespace hwkey {

long open(void) {
  if (int f = switched_failure("/dev/hwkey/fail_open")) return f;
  return 1;
}

long get_keyslot_data(long session, const char* slot, uint8_t* buf,
                      uint32_t* size) {
  if (session <= 0 || !slot || !buf || !size) return -8;
  // Only the slots the service knows; never a path built from the name.
  if (strcmp(slot, kRpmbSlot) != 0) return -2;
  uint8_t key[256];
  long n = read_file("/dev/hwkey/slots/com.android.trusty.storage_auth.rpmb",
                     key, sizeof(key));
  if (n <= 0) return -2;
  if ((uint32_t)n > *size) {
    explicit_bzero(key, sizeof(key));
    return -9;
  }
  memcpy(buf, key, (size_t)n);
  *size = (uint32_t)n;
  explicit_bzero(key, sizeof(key));
  return 0;
}

void close(long) {}

}  // namespace hwkey
