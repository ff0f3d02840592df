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
// At the largest sizes this is 32 + 512 + 1 = 545 bytes.
static_assert(kDeviceIdRoom + kAttkKeyRoom + 1 <= PRODUCTION_RSP_DATA_MAX,
              "a Soter answer and its NUL fit the response area");

}  // namespace

// Uses the long-lived connection in g_production, where the other handlers here open and close
// their own, and passes the writer's result on as the status.
int SendKeybox(const uint8_t* msg, uint32_t payload_size, uint8_t*, uint32_t*) {
  long rc =
      Production_write_keybox(g_production.keymaster_conn,
                              msg + PRODUCTION_REQ_HEADER_SIZE, payload_size);
  TLOG_RESULT(rc);
  return (int)rc;
}

// Only a failed open is an error status. Any nonzero check result, a failed exchange included, is
// answered as byte 0 with status 0.
int CheckKeybox(const uint8_t*, uint32_t, uint8_t* rsp, uint32_t* rsp_size) {
  ipc::handle_t h = keymaster_open();
  if (h < 0) {
    TLOG("%s open keymaster TA failed! session=%d.", __func__, (int)h);
    return ipc::ERR_TIMED_OUT;
  }
  long rc = Production_check_keybox(h);
  TLOG_RESULT(rc);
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

namespace {

// What the five Soter operations read and fill.
struct soter_buffers {
  // Points into the request message and is not copied, so it is valid only while that message is.
  const uint8_t* id_in;
  uint32_t id_in_len;
  uint8_t pub_key[kAttkKeyRoom];
  uint32_t pub_len;
  uint8_t dvc_id[kDeviceIdRoom];
  uint32_t dvc_len;
};

long soter_generate(ipc::handle_t h, soter_buffers*) {
  long rc = keymaster_soter_generate_attk(h);
  TLOG("generate attk: rc=%d", (int)rc);
  return rc;
}

long soter_verify(ipc::handle_t h, soter_buffers*) {
  long rc = keymaster_soter_verify_attk(h);
  TLOG("verify attk: rc=%d", (int)rc);
  return rc;
}

long soter_export(ipc::handle_t h, soter_buffers* b) {
  // The length goes in as the room available and comes back as the bytes written; on failure it is
  // reset to 0 so that no stale length is used.
  b->pub_len = sizeof(b->pub_key);
  long rc = keymaster_soter_export_attk(h, b->pub_key, &b->pub_len);
  if (rc != 0) b->pub_len = 0;
  TLOG("export attk: rc=%d, pub_len=%d", (int)rc, (int)b->pub_len);
  return rc;
}

long soter_set_id(ipc::handle_t h, soter_buffers* b) {
  long rc = keymaster_soter_set_device_id(h, b->id_in, b->id_in_len);
  TLOG("set device id: rc=%d", (int)rc);
  return rc;
}

long soter_get_id(ipc::handle_t h, soter_buffers* b) {
  b->dvc_len = sizeof(b->dvc_id);
  long rc = keymaster_soter_get_device_id(h, b->dvc_id, &b->dvc_len);
  if (rc != 0) b->dvc_len = 0;
  TLOG("get device id: rc=%d, dvc_len=%d", (int)rc, (int)b->dvc_len);
  return rc;
}

// The shared signature lets one loop run all the operations; those that need no data ignore the
// buffers.
struct soter_op {
  const char* name;
  long (*run)(ipc::handle_t h, soter_buffers* b);
};

// In this order, each on a keymaster connection of its own.
const soter_op kSoterOps[] = {
    {"keymaster_soter_generate_attk", soter_generate},
    {"keymaster_soter_verify_attk", soter_verify},
    {"keymaster_soter_export_attk", soter_export},
    {"keymaster_soter_set_device_id", soter_set_id},
    {"keymaster_soter_get_device_id", soter_get_id},
};

}  // namespace

// Runs the table in order and stops at the first failure, leaving rsp and *rsp_size untouched;
// operations already done are not undone here. The answer is built only after all have succeeded.
int SoterATTKOps(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
                 uint32_t* rsp_size) {
  soter_buffers b;
  b.id_in = msg + PRODUCTION_REQ_HEADER_SIZE;
  b.id_in_len = payload_size;
  b.pub_len = 0;
  b.dvc_len = 0;
  // The id carries no terminating NUL of its own, so the precision bounds what is printed.
  TLOG("%s: SoterATTKOps:%.*s(%d) ", __func__, (int)payload_size,
       (const char*)b.id_in, (int)payload_size);
  for (const soter_op& op : kSoterOps) {
    ipc::handle_t h = keymaster_open();
    if (h < 0) {
      TLOG("%dL, keymaster_open failed: %d", __LINE__, (int)h);
      return ipc::ERR_TIMED_OUT;
    }
    long rc = op.run(h, &b);
    // Closed before rc is tested, so a failed operation does not leave its connection open; the
    // log below prints only the handle's number.
    keymaster_close(h);
    if (rc != 0) {
      TLOG("%s failed! session=%d, rc=%d", op.name, (int)h, (int)rc);
      return ipc::ERR_CHANNEL_CLOSED;
    }
  }
  // Both copies are bounded by their buffers, so the data (and the NUL that
  // follows it, not counted) fits the response area.
  memcpy(rsp, b.dvc_id, b.dvc_len);
  // The key follows the id with no separator or length field. A 32-byte id and a 300-byte key put
  // the key at offset 32, the NUL at 332 and give a size of 332.
  memcpy(rsp + b.dvc_len, b.pub_key, b.pub_len);
  rsp[b.dvc_len + b.pub_len] = '\0';
  *rsp_size = b.dvc_len + b.pub_len;
  return 0;
}

// The verify result travels as data with status 0, so the caller must read the four bytes to learn
// whether the key verified; a failed open alone gives an error status.
int SoterATTKCheck(const uint8_t*, uint32_t payload_size, uint8_t* rsp,
                   uint32_t* rsp_size) {
  TLOG("%s enter(data_len:%d) ", __func__, (int)payload_size);
  ipc::handle_t h = keymaster_open();
  if (h < 0) {
    TLOG("%s open keymaster TA failed! session=%d.", __func__, (int)h);
    return ipc::ERR_TIMED_OUT;
  }
  long rc = keymaster_soter_verify_attk(h);
  TLOG("verify attk: rc=%d, session=%d", (int)rc, (int)h);
  keymaster_close(h);
  // The low 32 bits keep the sign in two's complement: -2 is stored as 0xFFFFFFFE.
  le32_put(rsp, (uint32_t)(int32_t)rc);
  *rsp_size = 4;
  return 0;
}
