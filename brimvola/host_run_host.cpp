// Host runs: each key wait's sequence number is written to
// "<root>/host/brimvola.key-waits" (replaced whole, so a reader never sees
// half a number).
#include <stdio.h>
#include <string.h>

#include "common/key_queue.h"
#include "host_run.h"
#include "platform/root_files.h"

namespace {

void publish_key_wait(unsigned long seq) {
  char text[32];
  snprintf(text, sizeof text, "%lu\n", seq);
  phone_replace_file(HOST_KEY_WAITS_FILE, text, strlen(text), 0644, 0);
}

}  // namespace

void host_run_install(void) {
  ui_set_key_wait_observer(publish_key_wait);
}
