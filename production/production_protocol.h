// The production port's request and response layout, its command words and
// statuses, and the ports of the trusted applications it calls.
#pragma once

#include <stdint.h>
#include <string.h>

#define PRODUCTION_PORT "com.android.trusty.production"
#define KEYMASTER_SECURE_PORT "com.android.trusty.keymaster.secure"
#define IFAA_PORT "com.zelq.trusty.ifaa.secure"
#define IMGVERSION_PORT "com.zelqora.zelqimgversion"
#define RPMB_KEY_SLOT "com.android.trusty.storage_auth.rpmb"

// Request: u32 command, u32 (never read), payload. Response: u32 command | 1,
// i32 status, then data only when the status is 0.
enum {
  PRODUCTION_REQ_HEADER_SIZE = 8,
  PRODUCTION_RSP_HEADER_SIZE = 8,
  PRODUCTION_RSP_DATA_MAX = 1028,
  PRODUCTION_PORT_BUF_SIZE = 4096,
};

enum production_command {
  PRODUCTION_SECURE_IFAA = 10,
  PRODUCTION_SECURE_SOTER = 12,
  PRODUCTION_SYSTEM_INIT = 24,
  PRODUCTION_SYSTEM_CLOSE = 26,
  PRODUCTION_SET_ROTPK = 28,
  PRODUCTION_GET_ROTPK = 30,
  PRODUCTION_CHECK_SECURE = 32,
  PRODUCTION_SEND_KEYBOX = 34,
  PRODUCTION_RPMB_BLOCK_INIT = 36,
  PRODUCTION_CHECK_SOTER = 40,
  PRODUCTION_SEND_LUMIVEX = 42,
  PRODUCTION_CHECK_KEYBOX = 44,
  PRODUCTION_CHECK_LUMIVEX = 46,
};

// Positive production statuses.
enum production_status {
  PROD_ERROR_READ_LCS = 1,
  PROD_ERROR_NOT_WR_HUK = 3,  // chip still in CHIP_MANUFACTURE_LCS
  PROD_ERROR_WRITE_KCE = 5,
  PROD_ERROR_RPMB_KEY = 6,
  PROD_ERROR_WRITE_ROTPK = 10,
  PROD_ERROR_READ_ROTPK = 11,
  PROD_ERROR_IFAA_EXCHANGE = 12,
  PROD_ERROR_NO_MEMORY_OR_IFAA = 13,
};

// The single data byte SYSTEM_INIT answers when it hands out no RPMB key.
enum { PRODUCTION_NO_RPMB_KEY_BYTE = 6 };

// Little-endian words of messages.
static inline uint32_t le32_get(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}
static inline void le32_put(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
