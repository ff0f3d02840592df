// Command 0 (the version text and the debug-file switch) and the commands
// that test modules answer: 7 (GPIO) and the module half of 21 (sensors).
#include <stdio.h>

#include "brim_log.h"
#include "debug_mirror.h"
#include "handlers.h"
#include "module_loader.h"
#include "not_built.h"
#include "sensor_client.h"
#include "version.h"

namespace {

enum { GPIO_CMD = 7, SENSOR_CMD = 21 };
enum { SUB_VERSION = 0, SUB_MIRROR_ON = 1, SUB_MIRROR_OFF = 2 };

}  // namespace

int testReserved(unsigned char* req, int len, unsigned char* rsp,
                 int rsp_size) {
  (void)len;
  BTRACE_IN();
  int count = 0;
  switch (req[0]) {
    case SUB_VERSION: {
      int n = snprintf((char*)rsp, (size_t)rsp_size, "Brimvola Version: %s %s",
                       verGetDescripter(), verGetVer());
      sensor_load();
      // A cut text is as long as what the reply area holds, not the text.
      count = n < 0 ? -1 : (n < rsp_size ? n : rsp_size - 1);
      break;
    }
    case SUB_MIRROR_ON:
      dbgMsg2FileEnable(1);
      break;
    case SUB_MIRROR_OFF:
      dbgMsg2FileEnable(0);
      break;
    default:
      break;
  }
  BTRACE_OUT();
  return count;
}

int testGpio(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  int count = 0;
  brimvola_modules_call(&brimvola_modules, GPIO_CMD, req, len, rsp, rsp_size,
                        &count);
  return count;
}

int testSensor(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  int count = -1;
  BLOGD("data[0] = %d", req[0]);
  BLOGD("start new plan");
  brimvola_modules_call(&brimvola_modules, SENSOR_CMD, req, len, rsp, rsp_size,
                        &count);
  BLOGD("end new plan");
  if (count >= 0) return count;
  return sensor_own_checks(req, len, rsp, rsp_size);
}
