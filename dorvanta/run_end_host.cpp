// Host runs: a recorded reboot request ends the root loop (the stand-in
// returns instead of rebooting), and every key wait is published in
// "<root>/host/dorvanta.key-waits" (the wait's sequence number), so a tool
// driving the simulated phone knows when the screen is drawn and the
// program waits for the next key.
#include <stdio.h>
#include <string.h>

#include "common/key_queue.h"
#include "menu_loops.h"
#include "platform/root_files.h"
#include "run_end.h"
#include "startup.h"

namespace {

void publish_key_wait(unsigned long seq) {
  char text[32];
  snprintf(text, sizeof(text), "%lu\n", seq);
  // Replaced whole, so a reader never sees a half-written file.
  phone_replace_file("/host/dorvanta.key-waits", text, strlen(text), 0644, 0);
}

}  // namespace

void run_end_install(void) {
  power_request_returned = [] { g_menu_loops.root_menu_stop.store(1); };
  ui_set_key_wait_observer(publish_key_wait);
}
