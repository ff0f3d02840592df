// Host runs: each key wait's sequence number is written to
// "<root>/host/brimvola.key-waits", aside and renamed, so a reader never
// sees half a number.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "common/key_queue.h"
#include "host_run.h"
#include "platform/phone_root.h"

namespace {

void publish_key_wait(unsigned long seq) {
  char text[32];
  int len = snprintf(text, sizeof text, "%lu\n", seq);
  char tmp[4096];
  if (phone_path_r(HOST_KEY_WAITS_FILE ".new", tmp, sizeof tmp) != 0) return;
  int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  bool written = write(fd, text, (size_t)len) == len;
  close(fd);
  if (written) rename(tmp, phone_path(HOST_KEY_WAITS_FILE));
}

}  // namespace

void host_run_install(void) {
  ui_set_key_wait_observer(publish_key_wait);
}
