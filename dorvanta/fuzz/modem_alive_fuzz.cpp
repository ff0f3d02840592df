// The "control_modem" message check: a stream cut into reads of any size up
// to the 127 bytes one read takes. "Modem Alive" must be found exactly when
// the bytes received so far hold it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  struct modem_alive_scan scan;
  modem_alive_scan_init(&scan);
  std::string received;
  while (in.left() > 0) {
    std::string piece = in.bytes(in.u8() % 128);
    received += piece;
    int found = modem_alive_scan_feed(&scan, piece.data(), piece.size());
    bool holds = received.find("Modem Alive") != std::string::npos;
    if (found != (holds ? 1 : 0)) abort();
    if (found) break;
  }
  return 0;
}
