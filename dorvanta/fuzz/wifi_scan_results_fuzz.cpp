// The supplicant's SCAN_RESULTS reply, as it reaches the Wi-Fi test.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "wifi_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char reply[WIFI_REPLY_SIZE];
  size_t n = size < sizeof(reply) - 1 ? size : sizeof(reply) - 1;
  memcpy(reply, data, n);
  reply[n] = '\0';
  wifi_read_scan_results(reply);
  return 0;
}
