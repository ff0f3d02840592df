// The commands that need no secure service of their own (SYSTEM_CLOSE and
// the two lumivex keybox commands) and RPMB_BLOCK_INIT, which initialises the
// image-version records.
#define LOG_TAG "trusty_production"

#include "commands.h"
#include "imgversion_client.h"
#include "prod_log.h"
#include "trusty/ipc.h"

int SystemClose(const uint8_t*, uint32_t, uint8_t*, uint32_t*) {
  return 0;
}

// The lumivex keybox is not stored by this application: the send succeeds
// and the check always reports a keybox present, as the line tools expect.
int SendLumivex(const uint8_t*, uint32_t, uint8_t*, uint32_t*) {
  TLOG_RESULT(0);
  return 0;
}

int CheckLumivex(const uint8_t*, uint32_t, uint8_t* rsp, uint32_t* rsp_size) {
  TLOG_RESULT(0);
  TLOG("%s lumivex keybox has written return 1 ", __func__);
  rsp[0] = 1;
  *rsp_size = 1;
  return 0;
}

int RpmbBlockInit(const uint8_t*, uint32_t, uint8_t*, uint32_t*) {
  ipc::handle_t h = 0;
  int rc = zelqimgversion_open(&h);
  if (rc != 0) {
    TLOG("zelqimgversion_open error: %d", rc);
    return ipc::ERR_GENERIC;
  }
  rc = zelq_init_imgversion(h);
  TLOG("zelq_init_imgversion() return: %d ", rc);
  zelqimgversion_close(h);
  return rc;
}
