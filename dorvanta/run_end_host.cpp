// Host runs: a recorded reboot request ends the root loop (the stand-in
// returns instead of rebooting), and every key wait is published in
// "<root>/host/dorvanta.key-waits" (the wait's sequence number), so a tool
// driving the simulated phone knows when the screen is drawn and the
// program waits for the next key.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "common/key_queue.h"
#include "menu_loops.h"
#include "platform/phone_root.h"
#include "run_end.h"
#include "startup.h"

namespace {

void publish_key_wait(unsigned long seq) {
  char text[32];
  int len = snprintf(text, sizeof(text), "%lu\n", seq);
  // Written aside and renamed, so a reader never sees a half-written file.
  char tmp[4096];
  if (phone_path_r("/host/dorvanta.key-waits.new", tmp, sizeof(tmp)) != 0)
    return;
  int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  bool written = write(fd, text, (size_t)len) == len;
  close(fd);
  if (written) rename(tmp, phone_path("/host/dorvanta.key-waits"));
}

}  // namespace

void run_end_install(void) {
  power_request_returned = [] { g_menu_loops.root_menu_stop.store(1); };
  ui_set_key_wait_observer(publish_key_wait);
}
