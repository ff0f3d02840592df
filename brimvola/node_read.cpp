/*
 * Reads one small text file in a single read and closes it at once.
 */
#include "node_read.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "platform/root_files.h"

ssize_t node_read_text(const char* path, char* buf, size_t max, bool* opened) {
  memset(buf, 0, max + 1);
  int fd = phone_open_regular(path, O_RDONLY | O_CLOEXEC, 0);
  if (opened) *opened = fd >= 0;
  if (fd < 0) return -1;
  ssize_t n;
  do {
    n = read(fd, buf, max);
  } while (n < 0 && errno == EINTR);
  // close() can overwrite errno, so read's value is saved here and put back on failure.
  int err = errno;
  close(fd);
  if (n < 0) {
    buf[0] = '\0';
    errno = err;
  }
  return n;
}
