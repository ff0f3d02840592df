// What the modem start-up keeps of each reply: the input is a series of
// replies (which step, a two-byte length, the bytes), handed to the step's
// function as sendATCmd would. The texts must stay terminated in their
// arrays.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "modem_state.h"

namespace {

void terminated(const char* text, size_t size) {
  if (memchr(text, '\0', size) == NULL) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  modem_state_reset();
  FuzzBytes in(data, size);
  while (in.left() > 0) {
    uint8_t step = in.u8();
    std::string reply = in.bytes(in.u16() % 2048);
    int index = (int)(step >> 3) % 4 - 1;  // -1 to 2: one out of range
    switch (step % 4) {
      case 0:
        modem_take_version(reply.data(), reply.size());
        break;
      case 1:
        modem_take_cali(index, reply.data(), reply.size());
        break;
      case 2:
        modem_take_imei(index, reply.data(), reply.size());
        break;
      default:
        modem_take_lte_conf(reply.data(), reply.size());
        break;
    }
  }
  terminated(g_modem.version, sizeof(g_modem.version));
  for (const char* cali : g_modem.cali_info) terminated(cali, MODEM_TEXT_SIZE);
  terminated(g_modem.imei1, sizeof(g_modem.imei1));
  terminated(g_modem.imei2, sizeof(g_modem.imei2));
  return 0;
}
