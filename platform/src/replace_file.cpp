// Replacing a file's contents whole: a sibling file written (and synced),
// then renamed over the old one, then the folder synced.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "beneath.h"
#include "platform/root_files.h"

namespace {

std::atomic<void (*)(const char*)> g_step_observer{nullptr};

void step(const char* name) {
  if (void (*observer)(const char*) = g_step_observer.load()) observer(name);
}

int write_all(int fd, const void* data, size_t len) {
  const char* p = (const char*)data;
  while (len > 0) {
    ssize_t n = write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) {  // no progress and no error: the device is full
      errno = ENOSPC;
      return -1;
    }
    p += n;
    len -= (size_t)n;
  }
  return 0;
}

int create_sibling(int dirfd, const char* tmp) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(dirfd, tmp, flags, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Left by a killed writer that had this process and thread id.
    unlinkat(dirfd, tmp, 0);
    fd = openat(dirfd, tmp, flags, 0600);
  }
  return fd;
}

// Writes the sibling `tmp` of folder `dirfd`: 0, or -1 with errno; *made
// tells whether the sibling was created.
int write_sibling(int dirfd, const char* tmp, const void* data, size_t len,
                  const struct stat* old, mode_t mode, bool durable,
                  bool* made) {
  int fd = create_sibling(dirfd, tmp);
  *made = fd >= 0;
  if (fd < 0) return -1;
  step("temp-created");
  int rc = write_all(fd, data, len);
  if (rc == 0) step("temp-written");
  // The owner first: a change of owner clears the set-id bits of the mode.
  if (rc == 0 && old != NULL &&
      (old->st_uid != geteuid() || old->st_gid != getegid()))
    (void)fchown(fd, old->st_uid, old->st_gid);  // only root may; fine if not
  if (rc == 0) rc = fchmod(fd, mode);
  if (rc == 0 && durable) {
    rc = fsync(fd);
    if (rc == 0) step("temp-synced");
  }
  int err = errno;
  if (close(fd) != 0 && rc == 0) return -1;
  errno = err;
  return rc;
}

}  // namespace

int phone_replace_file(const char* path, const void* data, size_t len,
                       mode_t mode, int flags) {
  bool durable = (flags & PHONE_REPLACE_DURABLE) != 0;
  char name[NAME_MAX + 1], tmp[NAME_MAX + 1];
  int dirfd = beneath_parent(path, 1, O_RDONLY, name, sizeof(name));
  if (dirfd < 0) return -1;
  int rc = -1;
  bool made = false;
  struct stat old;
  bool has_old = fstatat(dirfd, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (has_old && (flags & PHONE_REPLACE_KEEP_MODE)) mode = old.st_mode & 07777;
  int n = snprintf(tmp, sizeof(tmp), "%s.tmp.%d.%d", name, (int)getpid(),
                   (int)gettid());
  if (has_old && !S_ISREG(old.st_mode)) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
  } else if (n < 0 || (size_t)n >= sizeof(tmp)) {
    errno = ENAMETOOLONG;
  } else if (write_sibling(dirfd, tmp, data, len, has_old ? &old : NULL, mode,
                           durable, &made) != 0 ||
             renameat(dirfd, tmp, dirfd, name) != 0) {
    int err = errno;
    if (made) unlinkat(dirfd, tmp, 0);
    errno = err;
    rc = made ? -2 : -1;
  } else {
    step("renamed");
    rc = durable && fsync(dirfd) != 0 ? -2 : 0;
    if (rc == 0 && durable) step("folder-synced");
  }
  int err = errno;
  close(dirfd);
  errno = err;
  return rc;
}

void phone_replace_set_step_observer(void (*observer)(const char*)) {
  g_step_observer.store(observer);
}
