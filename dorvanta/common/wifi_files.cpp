// The supplicant's configuration and entropy files. Each file the module
// creates gets mode 0660 and belongs to the system user and the Wi-Fi group;
// a file it could not finish is removed, so the supplicant never reads half
// of one.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_create.h"
#include "platform/ownership.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"
#include "wifi_hw.h"
#include "wifi_log.h"

namespace {

const char kConfigTemplate[] = "/vendor/etc/wifi/wpa_supplicant.conf";
const char kEntropyFile[] = "/data/misc/wifi/entropy.bin";
const size_t kEntropySize = 21;
const size_t kCopyChunk = 2048;
const mode_t kFileMode = 0660;
const uid_t kSystemUid = 1000;  // AID_SYSTEM
const gid_t kWifiGid = 1010;    // AID_WIFI

// Writes all `len` bytes, repeating interrupted and short writes.
bool write_all(int fd, const char* buf, size_t len) {
  while (len > 0) {
    ssize_t n = TEMP_FAILURE_RETRY(write(fd, buf, len));
    if (n <= 0) return false;
    buf += n;
    len -= (size_t)n;
  }
  return true;
}

// Fills `buf` from the kernel's random source.
bool random_bytes(char* buf, size_t len) {
  while (len > 0) {
    ssize_t n = getrandom(buf, len, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buf += n;
    len -= (size_t)n;
  }
  return true;
}

// An existing file that is not readable and writable is made so; -1 with
// errno set when the file is not there.
int make_accessible(const char* path, int* done) {
  *done = 1;
  if (access(phone_path(path), R_OK | W_OK) == 0) return 0;
  if (errno == EACCES) {
    if (phone_chmod(path, kFileMode) != 0) {
      WIFI_LOGE("Cannot set RW to \"%s\": %s", path, strerror(errno));
      return -1;
    }
    return 0;
  }
  *done = 0;
  return -1;
}

// The mode and owner every created file gets; removes the file when either
// cannot be set.
int give_to_wifi(const char* path) {
  if (phone_chmod(path, kFileMode) != 0) {
    WIFI_LOGE("Error changing permissions of %s to 0660: %s", path,
              strerror(errno));
    phone_unlink(path);
    return -1;
  }
  if (phone_chown(path, kSystemUid, kWifiGid) != 0) {
    WIFI_LOGE("Error changing group ownership of %s to %d: %s", path,
              (int)kWifiGid, strerror(errno));
    phone_unlink(path);
    return -1;
  }
  return 0;
}

// Copies the template into the new file `destfd`; false after a read or
// write error (logged).
bool copy_template(int srcfd, int destfd, const char* path) {
  char buf[kCopyChunk];
  for (;;) {
    ssize_t nread = TEMP_FAILURE_RETRY(read(srcfd, buf, sizeof(buf)));
    if (nread < 0) {
      WIFI_LOGE("Error reading \"%s\": %s", kConfigTemplate, strerror(errno));
      return false;
    }
    if (nread == 0) return true;
    if (!write_all(destfd, buf, (size_t)nread)) {
      WIFI_LOGE("Error writing \"%s\": %s", path, strerror(errno));
      return false;
    }
  }
}

}  // namespace

int ensure_entropy_file_exists(void) {
  int done;
  int rc = make_accessible(kEntropyFile, &done);
  if (done) return rc;

  int destfd =
      TEMP_FAILURE_RETRY(phone_create_file(kEntropyFile, O_RDWR, kFileMode));
  if (destfd < 0) {
    WIFI_LOGE("Cannot create \"%s\": %s", kEntropyFile, strerror(errno));
    return -1;
  }
  // A seed of the kernel's randomness, not a constant every phone shares.
  char seed[kEntropySize];
  bool written =
      random_bytes(seed, sizeof(seed)) && write_all(destfd, seed, sizeof(seed));
  if (!written)
    WIFI_LOGE("Error writing \"%s\": %s", kEntropyFile, strerror(errno));
  close(destfd);
  if (!written) {
    phone_unlink(kEntropyFile);
    return -1;
  }
  return give_to_wifi(kEntropyFile);
}

int ensure_config_file_exists(const char* path) {
  int done;
  int rc = make_accessible(path, &done);
  if (done) return rc;
  if (errno != ENOENT) {
    WIFI_LOGE("Cannot access \"%s\": %s", path, strerror(errno));
    return -1;
  }

  int srcfd = TEMP_FAILURE_RETRY(
      open(phone_path(kConfigTemplate), O_RDONLY | O_CLOEXEC));
  if (srcfd < 0) {
    WIFI_LOGE("Cannot open \"%s\": %s", kConfigTemplate, strerror(errno));
    return -1;
  }
  int destfd = TEMP_FAILURE_RETRY(phone_create_file(path, O_RDWR, kFileMode));
  if (destfd < 0) {
    WIFI_LOGE("Cannot create \"%s\": %s", path, strerror(errno));
    close(srcfd);
    return -1;
  }
  bool copied = copy_template(srcfd, destfd, path);
  close(srcfd);
  close(destfd);
  if (!copied) {
    phone_unlink(path);
    return -1;
  }
  return give_to_wifi(path);
}
