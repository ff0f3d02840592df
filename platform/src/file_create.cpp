// Files and folders created with an explicit mode.
#include "platform/file_create.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "beneath.h"
#include "platform/root_files.h"

namespace {

// Gives only the access, truncate and append bits; phone_create_file adds O_CREAT. "w+" becomes
// O_RDWR | O_TRUNC, and -1 marks a mode that phone_fopen_mode refuses with EINVAL.
int open_flags(const char* fmode) {
  bool plus = strchr(fmode, '+') != NULL;
  switch (fmode[0]) {
    case 'w':
      return (plus ? O_RDWR : O_WRONLY) | O_TRUNC;
    case 'a':
      return (plus ? O_RDWR : O_WRONLY) | O_APPEND;
    case 'r':
      return plus ? O_RDWR : -1;  // "r" alone creates nothing
    default:
      return -1;
  }
}

}  // namespace

int phone_create_file(const char* path, int flags, mode_t mode) {
  // Created private first; the wanted mode is applied explicitly after.
  int fd = phone_open_regular(path, flags | O_CREAT, 0600);
  if (fd < 0) return -1;
  int saved = errno;
  // Unlike the mode passed to open, this one is not cut by the umask, and it also reaches a file
  // that already existed.
  fchmod(fd, mode);
  errno = saved;
  return fd;
}

FILE* phone_fopen_mode(const char* path, const char* fmode, mode_t mode) {
  int flags = fmode != NULL ? open_flags(fmode) : -1;
  if (flags < 0) {
    errno = EINVAL;
    return NULL;
  }
  int fd = phone_create_file(path, flags, mode);
  if (fd < 0) return NULL;
  FILE* f = fdopen(fd, fmode);
  if (f == NULL) {
    int saved = errno;
    // fdopen takes over the descriptor only when it succeeds, so after a failure it must be closed
    // here.
    close(fd);
    errno = saved;
  }
  return f;
}

int phone_mkdir_mode(const char* path, mode_t mode) {
  char name[NAME_MAX + 1];
  int dirfd = beneath_parent(path, 0, O_PATH, name, sizeof(name));
  if (dirfd < 0) return -1;
  int fd = -1;
  // An existing name is accepted, but O_DIRECTORY and O_NOFOLLOW make the open fail on a file or a
  // symbolic link, so fchmod reaches only a folder.
  if (mkdirat(dirfd, name, 0700) == 0 || errno == EEXIST)
    fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int rc = fd >= 0 ? fchmod(fd, mode) : -1;
  int saved = errno;
  if (fd >= 0) close(fd);
  close(dirfd);
  errno = saved;
  return rc;
}
