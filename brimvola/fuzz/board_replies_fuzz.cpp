// The two answers from outside that the board commands parse: the modem's
// response to the SIM query (a 128-byte buffer it may fill completely, no
// terminator) and the kernel's mount table the memory-card check reads.
// The first input byte picks the parser; any sanitizer report is a
// finding, and so is a mount point found that is not the card's.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "tcard_sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (fuzz_quiet_logs(), true);
  (void)quiet;
  FuzzBytes in(data, size);
  if (in.flag()) {
    // Exactly the buffer the library fills, in a heap block of that size
    // so that a read past its end is caught.
    std::string text = in.rest();
    char* resp = new char[SIM_RESP_SIZE];
    memset(resp, 0, SIM_RESP_SIZE);
    memcpy(resp, text.data(),
           text.size() < SIM_RESP_SIZE ? text.size() : SIM_RESP_SIZE);
    int r = sim_euicc_result(resp);
    if (r != 0 && r != -1) __builtin_trap();
    delete[] resp;
    return 0;
  }
  std::string table = in.rest();
  FILE* f = fmemopen((void*)table.data(), table.size(), "r");
  if (f == nullptr) return 0;
  char path[TCARD_PATH_SIZE];
  if (tcard_find_mount(f, path) == 1 &&
      (memchr(path, '\0', sizeof path) == nullptr ||
       strstr(path, TCARD_MOUNT_POINT) == nullptr))
    __builtin_trap();
  fclose(f);
  return 0;
}
