// Command 16: Wi-Fi up, scan, the access points' MAC addresses and levels,
// Wi-Fi down.
#include <string.h>

#include "brim_log.h"
#include "common/wifi_hw.h"
#include "handlers.h"
#include "wifi_scan.h"

namespace {

// Takes Wi-Fi through open, scan, result queries and close, one step per request. The two queries
// read what the scan left in the shared wifi_scan, so a scan has to come first; with fewer than
// two lines there they answer -1.
enum {
  SUB_OPEN = 1,
  SUB_SCAN = 2,
  SUB_MACS = 3,
  SUB_CLOSE = 4,
  SUB_LEVELS = 5
};
const int kLevelRecord = WIFI_MAC_SIZE + 4;

// Low byte first. The unsigned copy keeps negative levels in two's complement: -60 becomes C4 FF
// FF FF.
void put_le32(unsigned char* p, int v) {
  unsigned int u = (unsigned int)v;
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(u >> (8 * i));
}

}  // namespace

int testWIFI(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  (void)len;
  (void)rsp_size;  // ten access points need 100 bytes
  int count = 0;
  BLOGD("testWIFI cmd = %d", req[0]);
  switch (req[0]) {
    case SUB_OPEN:
      count = wifiOpen() < 0 ? -1 : 0;
      break;
    case SUB_SCAN:
      count = wifi_ScanAP() < 0 ? -1 : 0;
      break;
    case SUB_MACS: {
      BLOGD("sAPNum = %d;line-1  =%d ", wifi_scan_ap_count(),
            wifi_scan.lines - 1);
      if (wifi_scan.lines < 2) {
        count = -1;
        break;
      }
      count = WIFI_MAC_SIZE * wifi_scan_parse_aps(rsp);
      break;
    }
    case SUB_CLOSE:
      wifiClose();
      break;
    case SUB_LEVELS: {
      if (wifi_scan.lines < 2) {
        count = -1;
        break;
      }
      int n = wifi_scan_ap_count();
      for (int i = 0; i < n; i++) {
        const wifi_ap_record* ap = &wifi_scan.aps[i];
        // Records are packed without gaps, each a MAC address followed by its four level bytes.
        unsigned char* out = rsp + i * kLevelRecord;
        memcpy(out, ap->mac, WIFI_MAC_SIZE);
        put_le32(out + WIFI_MAC_SIZE, ap->sig_level);
        BLOGD("meme %02x,%02x,%02x,%02x,%x,%d", out[0], out[1], out[2], out[3],
              out[4], ap->sig_level);
      }
      count = kLevelRecord * n;
      break;
    }
    // An unknown sub-command answers 0, the starting value of count.
    default:
      break;
  }
  return count;
}
