// Commands on the chip's eFuses and the RPMB key: SYSTEM_INIT, SET_ROTPK,
// GET_ROTPK and CHECK_SECURE, with the life-cycle step they share.
#include <string.h>

#define LOG_TAG "trusty_production"

#include "commands.h"
#include "prod_alloc.h"
#include "prod_log.h"
#include "production_protocol.h"
#include "trusty/devices.h"
#include "trusty/ipc.h"

namespace {

enum lcs_outcome { LCS_READ = 0, LCS_NO_MEMORY = 1 };

// Reads the life-cycle state: LCS_READ with *dev_result (0 or the device's
// error) and *lcs set, or LCS_NO_MEMORY.
int lifecycle_read(const char* func, uint32_t* lcs, int* dev_result) {
  uint32_t* pLcs = (uint32_t*)prod_malloc(sizeof(uint32_t));
  if (!pLcs) {
    TLOG_AS(func, "pLcs malloc error ");
    return LCS_NO_MEMORY;
  }
  *pLcs = 0;
  *dev_result =
      tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_READ_LCS, pLcs);
  TLOG_AS(func, "ioctl IO_DEVICE_EFUSE, result is %d, pLcs is %x", *dev_result,
          *pLcs);
  *lcs = *pLcs;
  prod_free(pLcs);
  return LCS_READ;
}

// The gate of the writing commands: 0 to go on, or their status.
int lifecycle_gate(const char* func) {
  uint32_t lcs = 0;
  int dev_result = 0;
  if (lifecycle_read(func, &lcs, &dev_result) == LCS_NO_MEMORY)
    return PROD_ERROR_NO_MEMORY_OR_IFAA;
  if (dev_result != 0) return PROD_ERROR_READ_LCS;
  if (lcs == tdev::CHIP_MANUFACTURE_LCS) {
    TLOG_AS(func, "pLcs is CHIP_MANUFACTURE_LCS, return PROD_ERROR_NOT_WR_HUK");
    return PROD_ERROR_NOT_WR_HUK;
  }
  if (lcs == tdev::SECURE_LCS)
    TLOG_AS(func, "pLcs is SECURE_LCS, return PROD_ERROR_LCS_SECURE");
  return 0;
}

// Hands out the RPMB authentication key of the hardware-key service.
int get_rpmb_auth_key(uint8_t* rsp, uint32_t* rsp_size) {
  long session = hwkey::open();
  if (session < 0) {
    TLOG("%s: hwkey init failed: %d", __func__, (int)session);
    return PROD_ERROR_RPMB_KEY;
  }
  uint8_t key[32];
  uint32_t size = sizeof(key);
  long rc = hwkey::get_keyslot_data(session, RPMB_KEY_SLOT, key, &size);
  hwkey::close(session);
  // Only a whole key is handed out.
  if (rc < 0 || size != sizeof(key)) {
    TLOG("%s: failed to get key: %d", __func__, rc < 0 ? (int)rc : (int)size);
    prod_wipe(key, sizeof(key));
    return PROD_ERROR_RPMB_KEY;
  }
  memcpy(rsp, key, sizeof(key));
  prod_wipe(key, sizeof(key));
  *rsp_size = sizeof(key);
  return 0;
}

}  // namespace

int SystemInit(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
               uint32_t* rsp_size) {
  TLOG("Enter %s ", __func__);
  int status = lifecycle_gate(__func__);
  if (status) return status;

  if (payload_size) {
    TLOG("%s write efuse kce start, length is %u", __func__, payload_size);
    // The device reads a fixed-length KCE from the pointer it gets.
    if (payload_size < tdev::KCE_LENGTH) {
      TLOG("%s write efuse kce error, KCE of %u bytes is shorter than %zu",
           __func__, payload_size, tdev::KCE_LENGTH);
      return PROD_ERROR_WRITE_KCE;
    }
    uint8_t kce[tdev::KCE_LENGTH];
    memcpy(kce, msg + PRODUCTION_REQ_HEADER_SIZE, sizeof(kce));
    int rc = tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_WRITE_KCE, kce);
    prod_wipe(kce, sizeof(kce));
    if (rc != 0) {
      TLOG("%s write efuse kce error, result is %d", __func__, rc);
      return PROD_ERROR_WRITE_KCE;
    }
    TLOG("%s write efuse kce sucess ", __func__);
  }

  TLOG("%s Derive the RPMB key", __func__);
  uint32_t key_state = 6;
  int rc =
      tdev::control(tdev::IO_DEVICE_RPMB_KEY, tdev::RPMB_KEY_STATE, &key_state);
  if (rc < 0)
    TLOG("get rpmb is write error, return %d", rc);
  else
    TLOG("get rpmb key is write: %d", (int)key_state);

  if (rc >= 0 && key_state == 0) return get_rpmb_auth_key(rsp, rsp_size);

  // The line tool reads this one byte as "no key handed out", whether the
  // key was programmed already or its state could not be read.
  if (rc < 0)
    TLOG("%s return an error RPMB key (state unreadable)", __func__);
  else
    TLOG("%s return an error RPMB key", __func__);
  rsp[0] = PRODUCTION_NO_RPMB_KEY_BYTE;
  *rsp_size = 1;
  return 0;
}

int SetROTPK(const uint8_t*, uint32_t, uint8_t*, uint32_t*) {
  int status = lifecycle_gate(__func__);
  if (status) return status;
  uint8_t arg[2] = {0, 0};
  int rc = tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_WRITE_ROTPK, arg);
  if (rc != 0) {
    TLOG("%s write efuse rotpk Error, result is %x", __func__, rc);
    return PROD_ERROR_WRITE_ROTPK;
  }
  return 0;
}

int GetROTPK(const uint8_t*, uint32_t, uint8_t* rsp, uint32_t* rsp_size) {
  uint8_t rotpk[tdev::ROTPK_LENGTH];
  int rc = tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_READ_ROTPK0, rotpk);
  if (rc != 0) {
    TLOG("%s get efuse rotpk0 Error, result is %d", __func__, rc);
    return PROD_ERROR_READ_ROTPK;
  }
  memcpy(rsp, rotpk, sizeof(rotpk));
  *rsp_size = sizeof(rotpk);
  return 0;
}

int CheckSecureEnable(const uint8_t*, uint32_t, uint8_t* rsp,
                      uint32_t* rsp_size) {
  uint32_t lcs = 0;
  int dev_result = 0;
  if (lifecycle_read(__func__, &lcs, &dev_result) == LCS_NO_MEMORY)
    return ipc::ERR_GENERIC;
  if (lcs == tdev::SECURE_LCS) {
    TLOG("%s pLcs == SECURE_LCS return 1 ", __func__);
    rsp[0] = 1;
  } else {
    TLOG("%s pLcs != SECURE_LCS return 0 ", __func__);
    rsp[0] = 0;
  }
  *rsp_size = 1;
  return dev_result;
}
