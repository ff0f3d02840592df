// Command 22: the GPS receiver on, started, its satellites, off.
#include "brim_log.h"
#include "gps_control.h"
#include "handlers.h"

namespace {

// Drives the GPS receiver one step per request: the first request byte picks the step, and the
// return value is the number of reply bytes, or -1 on failure. Opening, starting and closing
// answer with no bytes, while the two satellite queries fill the reply.
enum {
  SUB_OPEN = 1,
  SUB_START = 2,
  SUB_COUNT = 3,
  SUB_CLOSE = 4,
  SUB_SNR = 5,
};

}  // namespace

int testGps(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  (void)len;
  (void)rsp_size;  // at most 65 bytes
  BLOGD("data[0] = %d", req[0]);
  BLOGD(
      "the gpsOpen interface func crash int err = "
      "sGpsIntrfc->init(&sGpsCallbacks);\n ");
  // Stays -1 for a sub-command that no case handles.
  int count = -1;
  switch (req[0]) {
    case SUB_OPEN:
      count = gpsOpen() < 0 ? -1 : 0;
      break;
    case SUB_START:
      count = gpsStart() < 0 ? -1 : 0;
      break;
    case SUB_COUNT:
      rsp[0] = (unsigned char)gpsGetSVNum();
      count = 1;
      break;
    case SUB_CLOSE:
      gpsStop();
      gpsClose();
      count = 0;
      break;
    case SUB_SNR: {
      int n = 0;
      int snr[GPS_MAX_SATELLITES] = {0};
      gpsGet_PRN_SN_Num(&n, snr);
      BLOGD("testGps: num_gps = %d", n);
      rsp[0] = (unsigned char)n;
      for (int i = 0; i < n; i++) {
        rsp[i + 1] = (unsigned char)snr[i];
        BLOGD("testGps: i=%d, snr[i]=%d rsp[i+1]=%x", i, snr[i], rsp[i + 1]);
      }
      // The count byte plus one byte for each satellite: 3 satellites give 4.
      count = n + 1;
      break;
    }
    default:
      break;
  }
  return count;
}
