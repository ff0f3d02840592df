// Commands served by the keymaster: SEND_KEYBOX, CHECK_KEYBOX, SECURE_SOTER
// and CHECK_SOTER.
#include <string.h>

#define LOG_TAG "trusty_production"

#include "commands.h"
#include "keybox_writer.h"
#include "keymaster_client.h"
#include "prod_log.h"
#include "production_protocol.h"
#include "production_state.h"

namespace {

constexpr uint32_t kAttkKeyRoom = 512;
constexpr uint32_t kDeviceIdRoom = 32;

// Opens the connection of one Soter operation: the handle, or -13.
ipc::handle_t soter_open(int line) {
  ipc::handle_t h = keymaster_open();
  if (h < 0) TLOG("%dL, keymaster_open failed: %d", line, (int)h);
  return h;
}

}  // namespace

int SendKeybox(const uint8_t *msg, uint32_t payload_size, uint8_t *, uint32_t *) {
  long rc = Production_write_keybox(g_production.keymaster_conn,
                                    msg + PRODUCTION_REQ_HEADER_SIZE, payload_size);
  TLOG("func:%s,line:%d,result:%d", __func__, __LINE__, (int)rc);
  return (int)rc;
}

int CheckKeybox(const uint8_t *, uint32_t, uint8_t *rsp, uint32_t *rsp_size) {
  ipc::handle_t h = keymaster_open();
  if (h < 0) {
    TLOG("%s open keymaster TA failed! session=%d.", __func__, (int)h);
    return ipc::ERR_TIMED_OUT;
  }
  long rc = Production_check_keybox(h);
  TLOG("func:%s,line:%d,result:%d", __func__, __LINE__, (int)rc);
  keymaster_close(h);
  if (rc == 0) {
    TLOG("%s keymaster keybox has written return 1 ", __func__);
    rsp[0] = 1;
  } else {
    TLOG("%s keymaster keybox not write return 0 ", __func__);
    rsp[0] = 0;
  }
  *rsp_size = 1;
  return 0;
}

int SoterATTKOps(const uint8_t *msg, uint32_t payload_size, uint8_t *rsp, uint32_t *rsp_size) {
  const uint8_t *device_id = msg + PRODUCTION_REQ_HEADER_SIZE;
  TLOG("%s: SoterATTKOps:%.*s(%d) ", __func__, (int)payload_size, (const char *)device_id,
       (int)payload_size);

  ipc::handle_t h = soter_open(__LINE__);
  if (h < 0) return ipc::ERR_TIMED_OUT;
  long rc = keymaster_soter_generate_attk(h);
  TLOG("generate attk: rc=%d", (int)rc);
  keymaster_close(h);
  if (rc != 0) {
    TLOG("%s failed! session=%d, rc=%d", "keymaster_soter_generate_attk", (int)h, (int)rc);
    return ipc::ERR_CHANNEL_CLOSED;
  }

  h = soter_open(__LINE__);
  if (h < 0) return ipc::ERR_TIMED_OUT;
  rc = keymaster_soter_verify_attk(h);
  TLOG("verify attk: rc=%d", (int)rc);
  keymaster_close(h);
  if (rc != 0) {
    TLOG("%s failed! session=%d, rc=%d", "keymaster_soter_verify_attk", (int)h, (int)rc);
    return ipc::ERR_CHANNEL_CLOSED;
  }

  uint8_t pub_key[kAttkKeyRoom];
  uint32_t pub_len = sizeof(pub_key);
  h = soter_open(__LINE__);
  if (h < 0) return ipc::ERR_TIMED_OUT;
  rc = keymaster_soter_export_attk(h, pub_key, &pub_len);
  TLOG("export attk: rc=%d, pub_len=%d", (int)rc, rc == 0 ? (int)pub_len : 0);
  keymaster_close(h);
  if (rc != 0) {
    TLOG("%s failed! session=%d, rc=%d", "keymaster_soter_export_attk", (int)h, (int)rc);
    return ipc::ERR_CHANNEL_CLOSED;
  }

  h = soter_open(__LINE__);
  if (h < 0) return ipc::ERR_TIMED_OUT;
  rc = keymaster_soter_set_device_id(h, device_id, payload_size);
  TLOG("set device id: rc=%d", (int)rc);
  keymaster_close(h);
  if (rc != 0) {
    TLOG("%s failed! session=%d, rc=%d", "keymaster_soter_set_device_id", (int)h, (int)rc);
    return ipc::ERR_CHANNEL_CLOSED;
  }

  uint8_t dvc_id[kDeviceIdRoom];
  uint32_t dvc_len = sizeof(dvc_id);
  h = soter_open(__LINE__);
  if (h < 0) return ipc::ERR_TIMED_OUT;
  rc = keymaster_soter_get_device_id(h, dvc_id, &dvc_len);
  TLOG("get device id: rc=%d, dvc_len=%d", (int)rc, rc == 0 ? (int)dvc_len : 0);
  keymaster_close(h);
  if (rc != 0) {
    TLOG("%s failed! session=%d, rc=%d", "keymaster_soter_get_device_id", (int)h, (int)rc);
    return ipc::ERR_CHANNEL_CLOSED;
  }

  // Both copies are bounded by their buffers, so the data (and the NUL that
  // follows it, not counted) fits the response area.
  memcpy(rsp, dvc_id, dvc_len);
  memcpy(rsp + dvc_len, pub_key, pub_len);
  rsp[dvc_len + pub_len] = '\0';
  *rsp_size = dvc_len + pub_len;
  return 0;
}

int SoterATTKCheck(const uint8_t *, uint32_t payload_size, uint8_t *rsp, uint32_t *rsp_size) {
  TLOG("%s enter(data_len:%d) ", __func__, (int)payload_size);
  ipc::handle_t h = keymaster_open();
  if (h < 0) {
    TLOG("%s open keymaster TA failed! session=%d.", __func__, (int)h);
    return ipc::ERR_TIMED_OUT;
  }
  long rc = keymaster_soter_verify_attk(h);
  TLOG("verify attk: rc=%d, session=%d", (int)rc, (int)h);
  keymaster_close(h);
  le32_put(rsp, (uint32_t)(int32_t)rc);
  *rsp_size = 4;
  return 0;
}
