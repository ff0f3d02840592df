// The kernel command line's "modem=" value: any file contents (cut as the
// 4095-byte read cuts them) and any value buffer size.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "startup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  size_t len = in.u8() % 65;  // 0 to 64, as callers size it
  char cmdline[4096] = {0};
  std::string text = in.bytes(sizeof(cmdline) - 1);
  memcpy(cmdline, text.data(), text.size());
  char value[64];
  memset(value, 'x', sizeof(value));
  int ret = cmdline_modem_value(cmdline, value, len);
  if (ret == 0 && strnlen(value, len) >= len) abort();
  if (ret == 0 && strstr(cmdline, "modem=") == NULL) abort();
  return 0;
}
