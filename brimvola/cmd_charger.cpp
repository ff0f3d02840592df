// Command 18: charging on and off, and whether the battery charges.
#include "handlers.h"

#include "battery.h"
#include "brim_log.h"

namespace {

// Switches charging on or off or queries the battery status through the battery functions, and
// reduces their result to 0 or -1.
enum { CHARGER_ON = 1, CHARGER_STATUS = 2, CHARGER_OFF = 3 };

}  // namespace

int testCharger(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  (void)len;
  (void)rsp;
  (void)rsp_size;
  BLOGD("data[0] = %d", req[0]);
  int ret;
  switch (req[0]) {
    case CHARGER_ON:
      ret = batEnableCharger(1);
      break;
    case CHARGER_STATUS:
      ret = batStatus();
      break;
    case CHARGER_OFF:
      ret = batEnableCharger(0);
      break;
    default:
      return 0;
  }
  // Any non-negative status becomes 0, so its exact value does not reach the daemon.
  return ret < 0 ? -1 : 0;
}
