/*
 * Answers node reads from an installed script or else from the real file, cutting both to the
 * caller's buffer; the script pointer is atomic, so it can be swapped while another thread reads.
 */
#include "item_nodes.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "platform/phone_root.h"

namespace {

std::atomic<item_node_script> g_script{nullptr};

}  // namespace

void item_nodes_set_script(item_node_script script) {
  g_script.store(script);
}

int item_read_node(const char* path, char* buf, size_t size, size_t max) {
  if (size == 0) return -1;
  buf[0] = '\0';
  if (max > size - 1) max = size - 1;
  item_node_script script = g_script.load();
  if (script) {
    int n = script(path, buf, max);
    if (n >= 0) {
      if ((size_t)n > max) n = (int)max;
      buf[n] = '\0';
      return n;
    }
    if (n == -1) {
      errno = ENOENT;
      return -1;
    }
  }
  int fd = open(phone_path(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n;
  do {
    n = read(fd, buf, max);
  } while (n < 0 && errno == EINTR);
  // close() may change errno, so the value read() left is kept for the caller.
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
