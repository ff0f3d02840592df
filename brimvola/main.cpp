// brimvola: the board-level auto-test server. Starts the log capture, takes
// the phone over for testing and serves the engineering daemon for the
// rest of the process's life.
#include "host_run.h"
#include "log_capture.h"
#include "platform/phone_root.h"
#include "startup.h"

int main(void) {
  phone_root_init("brimvola");
  host_run_install();
  dbgLogcat2File(LOG_CAPTURE_PATH);
  brimvola_main();
  return 0;
}
