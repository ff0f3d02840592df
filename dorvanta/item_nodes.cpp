#include "item_nodes.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/phone_root.h"

int item_read_node(const char* path, char* buf, size_t size, size_t max) {
  if (size == 0) return -1;
  buf[0] = '\0';
  if (max > size - 1) max = size - 1;
  int fd = open(phone_path(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n;
  do {
    n = read(fd, buf, max);
  } while (n < 0 && errno == EINTR);
  int saved = errno;
  close(fd);
  if (n < 0) {
    errno = saved;
    return -1;
  }
  buf[n] = '\0';
  return (int)n;
}

int item_node_exists(const char* path) {
  return access(phone_path(path), F_OK) == 0;
}
