// Command 21's own checks (after the test modules): whether a sensor type
// is there and delivers, and the headless measurements of sub-command 0x20
// with their verdicts kept for command 3.
#include "brim_log.h"
#include "handlers.h"
#include "sensor_access.h"
#include "sensor_checks.h"
#include "sensor_client.h"
#include "verdicts.h"

namespace {

// Answers sensor requests in two ways. A plain sensor type gets one byte saying whether it loads
// and activates, while the measuring sub-command runs a test and packs its readings from shared
// globals such as sensor_state. Each measurement stores its verdict in skd before looking at it,
// so a failed run is recorded even though the reply is just -1. The test must finish before the
// readings are packed.
enum { SUB_MEASURE = 0x20 };
enum {
  CHECK_ACCEL = 1,
  CHECK_LIGHT_PROXIMITY = 2,
  CHECK_GYRO = 3,
  CHECK_MAGNET = 4,
  CHECK_PRESSURE = 5,
};
enum { VARIANT_LIGHT = 1, VARIANT_PROXIMITY = 2 };

// Writes the low 24 bits, high byte first, and returns the size so that callers can advance their
// offset: 9810 becomes 0x00, 0x26, 0x52.
int put_be24(unsigned char* p, int v) {
  p[0] = (unsigned char)(v >> 16);
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)v;
  return 3;
}

// Bits above the low 16 are dropped: 70000 would arrive as 4464.
int put_be16(unsigned char* p, int v) {
  p[0] = (unsigned char)(v >> 8);
  p[1] = (unsigned char)v;
  return 2;
}

// Types 1, 2, 4, 5, 6, 8: present and delivering (0) or not (1).
int type_check(int type, unsigned char* rsp) {
  // Activation is tried only after a successful load, but sensorClose below runs in either case.
  // The outcome is in the reply byte, so the count is 1 even for an absent sensor.
  bool ok = sensor_load() >= 0 && sensorActivate(type) == 0;
  rsp[0] = ok ? 0 : 1;
  sensorClose();
  return 1;
}

int accel_reply(unsigned char* rsp) {
  skd.skd_asensor_result = (unsigned char)test_asensor_start();
  if (skd.skd_asensor_result != 0) {
    BLOGE("%s the   not support ", "asensor");
    return -1;
  }
  int n = 0;
  // Three groups of one sign byte and a 24-bit magnitude make 12 bytes.
  for (int i = 0; i < 3; i++) {
    rsp[n++] = sensor_state.sign[i];
    n += put_be24(rsp + n, sensor_state.magnitude[i]);
  }
  for (int i = 0; i < n; i++) BLOGD("rsp[%d]=%d\r\n", i, rsp[i]);
  return n;
}

int light_proximity_reply(int variant, unsigned char* rsp) {
  if (variant != VARIANT_LIGHT && variant != VARIANT_PROXIMITY) return -1;
  // Must be set before test_lsensor_start, which is called for both variants. They also share
  // skd_lsensor_result, so the later run replaces the earlier verdict.
  sensor_state.lmode = variant;
  skd.skd_lsensor_result = (unsigned char)test_lsensor_start();
  if (variant == VARIANT_PROXIMITY) {
    if (skd.skd_lsensor_result != 0) {
      BLOGE("%s   not support ", "proximity");
      return -1;
    }
    rsp[0] = (unsigned char)proximity_value;
    return 1;
  }
  if (skd.skd_lsensor_result != 0) {
    BLOGE("%s the   not support ", "light");
    return -1;
  }
  return put_be16(rsp, light_value);
}

int magnet_reply(unsigned char* rsp) {
  skd.skd_msensor_result = (unsigned char)test_msensor_start();
  if (skd.skd_msensor_result != 0) {
    BLOGE("%s   not support ", "msensor");
    return -1;
  }
  BLOGD("%s   test  SUCCESS", "msensor");
  int n = 0;
  // The status byte comes first, then three groups of a sign byte and a 16-bit magnitude: 1 + 3 *
  // 3 = 10 bytes.
  rsp[n++] = sensor_state.status;
  for (int i = 0; i < 3; i++) {
    rsp[n++] = sensor_state.sign[i];
    n += put_be16(rsp + n, sensor_state.magnitude[i]);
  }
  return n;
}

int pressure_reply(unsigned char* rsp) {
  skd.skd_psensor_result = (unsigned char)test_psensor_start();
  if (skd.skd_psensor_result != 0) {
    BLOGE("%s   not support", "psensor");
    return -1;
  }
  return put_be24(rsp, sensor_state.pressure);
}

int measure(const unsigned char* req, unsigned char* rsp) {
  BLOGD("test sensor ");
  // The gyro check ignores this byte; the other checks reject a variant they do not know before
  // starting a test.
  int variant = req[2];
  switch (req[1]) {
    case CHECK_ACCEL:
      if (variant != 1) return -1;
      BLOGD("entry Asenor test....");
      return accel_reply(rsp);
    case CHECK_LIGHT_PROXIMITY:
      return light_proximity_reply(variant, rsp);
    case CHECK_GYRO:
      BLOGD("entry Gsenor test....");
      skd.skd_gsensor_result = (unsigned char)test_gsensor_start();
      return -1;  // the verdict is read with command 3
    case CHECK_MAGNET:
      return variant == 1 ? magnet_reply(rsp) : -1;
    case CHECK_PRESSURE:
      return variant == 1 ? pressure_reply(rsp) : -1;
    default:
      BLOGE("%s   NOT   SUPPORT THE COMMAND ", "sensor");
      return -1;
  }
}

}  // namespace

// testSensor comes here when the test modules leave a negative count, so a module that answers
// takes precedence over these checks.
int sensor_own_checks(unsigned char* req, int len, unsigned char* rsp,
                      int rsp_size) {
  (void)len;
  (void)rsp_size;  // at most 12 bytes
  BLOGD(" deta[0] = 0x%02x", req[0]);
  int count = -1;
  switch (req[0]) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 8:
      count = type_check(req[0], rsp);
      break;
    case 3:
    case 7:
    case 9:
    case 10:
    case 11:
      rsp[0] = 1;  // types the board does not carry
      count = 1;
      break;
    case SUB_MEASURE:
      count = measure(req, rsp);
      break;
    default:
      break;
  }
  BLOGD("Return Value:%d", count);
  return count;
}
