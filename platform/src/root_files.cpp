// Opening, creating, removing, renaming, linking and binding beneath the
// phone root.
#include "platform/root_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "beneath.h"
#include "platform/phone_root.h"

namespace {

// O_CREAT, O_TRUNC and O_APPEND count as writing even with O_RDONLY access, since O_RDONLY |
// O_CREAT can still make a file.
bool may_write(int flags) {
  return (flags & O_ACCMODE) != O_RDONLY ||
         (flags & (O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

int close_keeping_errno(int fd, int err) {
  close(fd);
  errno = err;
  return -1;
}

// Closes the folder descriptor a call used and hands back its result.
int done(int dirfd, int rc) {
  // The operation runs while the arguments are evaluated, so its errno is already set here and
  // must be saved before close can change it.
  int err = errno;
  close(dirfd);
  errno = err;
  return rc;
}

}  // namespace

int phone_open_beneath(const char* path, int flags, mode_t mode) {
  return beneath_open(path, flags, mode);
}

int phone_open_regular(const char* path, int flags, mode_t mode) {
  // Without O_NONBLOCK, opening a FIFO that has no peer could hang before fstat gets to reject it.
  int oflags = flags | O_NONBLOCK | O_CLOEXEC;
  int fd = may_write(flags) ? beneath_open(path, oflags, mode)
                            : open(phone_path(path), oflags, mode);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) return close_keeping_errno(fd, errno);
  if (!S_ISREG(st.st_mode))
    return close_keeping_errno(fd, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  // Takes off the flag added above unless the caller asked for it, so later reads and writes block
  // as requested.
  if (!(flags & O_NONBLOCK)) {
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)
      return close_keeping_errno(fd, errno);
  }
  return fd;
}

int phone_open_terminal(const char* path, int flags) {
  int fd = beneath_open(path, flags, 0);
  // Only EXDEV leads on to the second attempt; any other error goes back to the caller.
  if (fd >= 0 || errno != EXDEV) return fd;
  // Out of the root: only a terminal. The O_PATH look opens no device; the
  // reopen through /proc reaches the very file that was looked at.
  int look = open(phone_path(path), O_PATH | O_CLOEXEC);
  if (look < 0) return -1;
  struct stat st;
  if (fstat(look, &st) != 0 || !S_ISCHR(st.st_mode))
    return close_keeping_errno(look, EXDEV);
  char self[64];
  snprintf(self, sizeof(self), "/proc/self/fd/%d", look);
  fd = open(self, flags | O_CLOEXEC);
  close(look);
  // A character device need not be a terminal: /dev/null passes the S_ISCHR check and is turned
  // away here with EXDEV.
  if (fd >= 0 && !isatty(fd)) return close_keeping_errno(fd, EXDEV);
  return fd;
}

int phone_mkdir(const char* path, mode_t mode) {
  char name[NAME_MAX + 1];
  int dirfd = beneath_parent(path, 0, O_PATH, name, sizeof(name));
  if (dirfd < 0) return -1;
  return done(dirfd, mkdirat(dirfd, name, mode));
}

int phone_unlink(const char* path) {
  char name[NAME_MAX + 1];
  int dirfd = beneath_parent(path, 0, O_PATH, name, sizeof(name));
  if (dirfd < 0) return -1;
  // With flags 0, unlinkat refuses a folder, and a symbolic link is removed itself, not what it
  // points to.
  return done(dirfd, unlinkat(dirfd, name, 0));
}

int phone_rename(const char* from, const char* to) {
  char from_name[NAME_MAX + 1], to_name[NAME_MAX + 1];
  int from_dir = beneath_parent(from, 0, O_PATH, from_name, sizeof(from_name));
  if (from_dir < 0) return -1;
  int to_dir = beneath_parent(to, 0, O_PATH, to_name, sizeof(to_name));
  if (to_dir < 0) return close_keeping_errno(from_dir, errno);
  int rc = renameat(from_dir, from_name, to_dir, to_name);
  // The inner call closes to_dir and restores renameat's errno, which the outer call then keeps
  // while closing from_dir.
  return done(from_dir, done(to_dir, rc));
}

// Only `path` is resolved through beneath_parent; `target` is stored in the link as given.
int phone_symlink(const char* target, const char* path) {
  char name[NAME_MAX + 1];
  int dirfd = beneath_parent(path, 0, O_PATH, name, sizeof(name));
  if (dirfd < 0) return -1;
  return done(dirfd, symlinkat(target, dirfd, name));
}

int phone_chmod(const char* path, mode_t mode) {
  int fd = beneath_open(path, O_PATH, 0);
  if (fd < 0) return -1;
  // An O_PATH descriptor takes no fchmod; its /proc name reaches the same
  // file without resolving the path again.
  char self[64];
  snprintf(self, sizeof(self), "/proc/self/fd/%d", fd);
  return done(fd, chmod(self, mode));
}

int phone_bind_unix(int fd, const char* path) {
  char name[NAME_MAX + 1];
  int dirfd = beneath_parent(path, 0, O_PATH, name, sizeof(name));
  if (dirfd < 0) return -1;
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  // sun_path is short (108 bytes on Linux), so the folder is named by its descriptor: 7 and "ctl"
  // give "/proc/self/fd/7/ctl", however deep the folder lies. dirfd must stay open until bind
  // returns.
  int n = snprintf(addr.sun_path, sizeof(addr.sun_path), "/proc/self/fd/%d/%s",
                   dirfd, name);
  if (n < 0 || (size_t)n >= sizeof(addr.sun_path))
    return close_keeping_errno(dirfd, ENAMETOOLONG);
  return done(dirfd, bind(fd, (struct sockaddr*)&addr, sizeof(addr)));
}
