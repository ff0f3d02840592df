// Wake locks of the simulated phone: the lock's name written to the power
// nodes under the root, as the platform's power library writes the kernel's.
#include <errno.h>
#include <fcntl.h>
#include <hardware_legacy/power.h>
#include <string.h>
#include <unistd.h>

#include "platform/root_files.h"

namespace {

int write_node(const char* node, const char* id) {
  if (id == NULL) return -EINVAL;
  // Like a sysfs node: it must exist, and each write replaces its text.
  int fd = phone_open_regular(node, O_WRONLY | O_TRUNC, 0);
  if (fd < 0) return -errno;
  ssize_t n = write(fd, id, strlen(id));
  int rc = n < 0 ? -errno : (int)n;
  close(fd);
  return rc;
}

}  // namespace

extern "C" int acquire_wake_lock(int lock, const char* id) {
  if (lock != PARTIAL_WAKE_LOCK) return -EINVAL;
  return write_node("/sys/power/wake_lock", id);
}

extern "C" int release_wake_lock(const char* id) {
  return write_node("/sys/power/wake_unlock", id);
}
