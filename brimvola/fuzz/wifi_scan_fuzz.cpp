// The supplicant's SCAN_RESULTS reply as command 16 keeps and parses it:
// the rows, the access points and their MAC bytes.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <android/log.h>

#include "wifi_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
    return true;
  }();
  (void)quiet;
  char reply[WIFI_REPLY_MAX];
  size_t n = size < sizeof(reply) - 1 ? size : sizeof(reply) - 1;
  memcpy(reply, data, n);
  reply[n] = '\0';
  wifi_scan_store_lines(reply);
  unsigned char macs[WIFI_MAX_APS * WIFI_MAC_SIZE];
  wifi_scan_parse_aps(macs);
  return 0;
}
