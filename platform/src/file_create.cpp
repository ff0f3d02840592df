// Files and folders created with an explicit mode.
#include "platform/file_create.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/phone_root.h"

namespace {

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
  int fd = open(phone_path(path), flags | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  int saved = errno;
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
    close(fd);
    errno = saved;
  }
  return f;
}

int phone_mkdir_mode(const char* path, mode_t mode) {
  const char* mapped = phone_path(path);
  if (mkdir(mapped, 0700) != 0 && errno != EEXIST) return -1;
  int fd = open(mapped, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = fchmod(fd, mode);
  int saved = errno;
  close(fd);
  errno = saved;
  return rc;
}

int phone_replace_file(const char* path, const char* text, mode_t mode) {
  char final_path[4096], tmp[4096];
  if (phone_path_r(path, final_path, sizeof final_path) != 0) return -1;
  if (snprintf(tmp, sizeof tmp, "%s.new", final_path) >= (int)sizeof tmp) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  size_t len = strlen(text);
  bool ok = fchmod(fd, mode) == 0 && write(fd, text, len) == (ssize_t)len;
  int saved = errno;
  close(fd);
  if (!ok || rename(tmp, final_path) != 0) {
    if (ok) saved = errno;
    unlink(tmp);
    errno = saved;
    return -1;
  }
  return 0;
}
