// Command 12: the board's simple outputs and inputs. The touch-panel
// sub-commands are built; the others answer -1 until their devices are.
#include "handlers.h"

#include "brim_log.h"
#include "not_built.h"
#include "touch_panel.h"
#include "verdicts.h"

namespace {

enum {
  LKBV_TOUCH = 7,
  LKBV_JUDGED = 0x20,
  TOUCH_ID = 1,
  TOUCH_POINT = 2,
  JUDGED_TOUCH_GRID = 7,
};

int touch_panel(unsigned char sub, unsigned char* rsp, int rsp_size) {
  if (sub == TOUCH_POINT) {
    test_result_init();
    int count = TouchPanel_Point(rsp, rsp_size);
    if (count >= 4)
      BLOGD("X1=0x%02X%02X, Y1=0x%02X%02X", rsp[0], rsp[1], rsp[2], rsp[3]);
    if (count >= 8)
      BLOGD("X2=0x%02X%02X, Y2=0x%02X%02X", rsp[4], rsp[5], rsp[6], rsp[7]);
    if (count == 1) BLOGD("rsp[0]=0x%02X", rsp[0]);
    return count;
  }
  if (sub == TOUCH_ID) {
    test_result_init();
    rsp[0] = TouchPanel_Id() < 0 ? 1 : 0;
    return 1;
  }
  return 0;
}

int touch_grid(unsigned char* rsp) {
  int key = testTpStart();
  int v = verdict_of_key(key);
  if (v >= 0) skd.skd_tp_r = (unsigned char)v;
  rsp[0] = skd.skd_tp_r;
  BLOGD("TP test rsp[0]=%d", rsp[0]);
  return 1;
}

}  // namespace

int testLKBV(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  (void)len;
  BLOGD("data[0] = %d,data[1] = %d\n,data[2] = %d", req[0], req[1], req[2]);
  if (rsp_size < 8) return -1;
  if (req[0] == LKBV_TOUCH) return touch_panel(req[1], rsp, rsp_size);
  if (req[0] == LKBV_JUDGED && req[1] == JUDGED_TOUCH_GRID)
    return touch_grid(rsp);
  BLOGE("sub-command %d/%d not built", req[0], req[1]);
  return -1;
}
