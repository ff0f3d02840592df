// Sysfs attribute nodes on the host: plain files under the root, each write
// also recorded in the node-write record.
#include "platform/node_write.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/phone_root.h"
#include "platform/root_files.h"

namespace {

const size_t kRecordTextMax = 256;

// The phone path of an open descriptor: its host path less the root.
std::string node_of(int fd) {
  char link[64], target[4096];
  snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof(target) - 1);
  if (n <= 0) return "?";
  target[n] = '\0';
  std::string path(target);
  std::string root = phone_root();
  if (!root.empty() && path.compare(0, root.size(), root) == 0 &&
      path.size() > root.size() && path[root.size()] == '/')
    return path.substr(root.size());
  return path;
}

// One line, written with a single append so parallel writers never mix.
void record(int fd, const void* data, size_t len) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::string line =
      std::to_string((long long)now.tv_sec * 1000 + now.tv_nsec / 1000000) +
      " " + node_of(fd) + " ";
  const char* text = (const char*)data;
  for (size_t i = 0; i < len && i < kRecordTextMax; i++) {
    if (text[i] == '\n')
      line += "\\n";
    else
      line += text[i];
  }
  line += '\n';
  int out = phone_open_regular(PHONE_NODE_WRITES, O_WRONLY | O_APPEND | O_CREAT,
                               0644);
  if (out < 0) return;
  ssize_t written = write(out, line.data(), line.size());
  (void)written;
  close(out);
}

}  // namespace

int phone_node_open(const char* path) {
  return phone_open_regular(path, O_RDWR | O_TRUNC, 0);
}

ssize_t phone_node_write(int fd, const void* data, size_t len) {
  ssize_t n = write(fd, data, len);
  if (n > 0) {
    int saved = errno;
    record(fd, data, (size_t)n);
    errno = saved;
  }
  return n;
}

int phone_node_close(int fd) {
  return close(fd);
}
