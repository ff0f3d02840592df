// Keymaster secure-port client for the Soter operations.
#include "keymaster_client.h"

#include <string.h>

#define LOG_TAG "libkeymaster"

#include "peer_exchange.h"
#include "prod_alloc.h"
#include "prod_log.h"
#include "production_protocol.h"

namespace {

constexpr size_t kSetIdAnswerBody = 16;

long send_req(ipc::handle_t chan, uint32_t cmd) {
  ipc::iovec_t iov = {&cmd, sizeof(cmd)};
  ipc::ipc_msg_t msg = {1, &iov, 0, nullptr};
  long rc = ipc::send_msg(chan, &msg);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to send_msg", __func__, rc);
    return rc;
  }
  if ((size_t)rc != sizeof(cmd)) {
    TLOG("%s: msg invalid size (%zu != %zu)", __func__, (size_t)rc,
         sizeof(cmd));
    return ipc::ERR_IO;
  }
  return rc;
}

// The keymaster's signed result in a body: -1 when the body holds none.
long body_result(const uint8_t* body, uint32_t len) {
  return len >= sizeof(int32_t) ? (int32_t)le32_get(body) : -1;
}

// Exchanges `cmd` and copies the body into `out` (room *len).
long copy_answer(ipc::handle_t chan, uint32_t cmd, uint8_t* out,
                 uint32_t* len) {
  uint8_t* body = nullptr;
  uint32_t body_len = 0;
  long rc = send_and_receive_msg_by_cmd(chan, cmd, &body, &body_len);
  TLOG("send_and_receive_msg_by_cmd: %ld", rc);
  if (rc != 0) return rc;
  if (body_len > *len) {
    TLOG("%s: answer of %u bytes is longer than the buffer (%u)", __func__,
         body_len, *len);
    prod_free(body);
    return ipc::ERR_NOT_ENOUGH_BUFFER;
  }
  memcpy(out, body, body_len);
  *len = body_len;
  prod_free(body);
  return 0;
}

long result_op(ipc::handle_t chan, uint32_t cmd, const char* name) {
  uint8_t* body = nullptr;
  uint32_t body_len = 0;
  long rc = send_and_receive_msg_by_cmd(chan, cmd, &body, &body_len);
  if (rc != 0) {
    TLOG("send_and_receive_msg error: %ld", rc);
    return rc;
  }
  long result = body_result(body, body_len);
  prod_free(body);
  TLOG("%s()... exit, rc=%ld", name, result);
  return result == 0 ? 0 : -1;
}

}  // namespace

ipc::handle_t keymaster_open(void) {
  return ipc::connect(KEYMASTER_SECURE_PORT, ipc::IPC_CONNECT_WAIT_FOR_PORT);
}

void keymaster_close(ipc::handle_t chan) {
  ipc::close(chan);
}

long send_and_receive_msg_by_cmd(ipc::handle_t chan, uint32_t cmd,
                                 uint8_t** out_body, uint32_t* out_len) {
  TLOG("send_and_receive_msg_by_cmd()... enter");
  long rc = send_req(chan, cmd);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to send req(%d)", __func__, rc, (int)cmd);
    return rc;
  }
  ipc::ipc_msg_info_t inf;
  rc = peer_await_response(LOG_TAG, chan, &inf);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to await response", __func__, rc);
    return rc;
  }
  if (inf.len < 5) {
    TLOG("%s: invalid cmd len (%zu)", __func__, inf.len);
    ipc::put_msg(chan, inf.id);
    return ipc::ERR_NOT_FOUND;
  }
  uint8_t* body = (uint8_t*)prod_malloc(inf.len - 4);
  if (!body) {
    TLOG("%s: out of memory (%zu)", __func__, inf.len - 4);
    ipc::put_msg(chan, inf.id);
    return ipc::ERR_NO_MEMORY;
  }
  rc = peer_read_response(LOG_TAG, chan, inf.id, cmd | 1, body, inf.len - 4);
  if (rc < 0) {
    prod_free(body);
    TLOG("%s: failed read_msg (%ld)", __func__, rc);
    return rc;
  }
  *out_body = body;
  *out_len = (uint32_t)(inf.len - 4);
  TLOG("%s: body length (%u)", __func__, *out_len);
  TLOG("send_and_receive_msg_by_cmd()... exit");
  return 0;
}

long keymaster_soter_generate_attk(ipc::handle_t chan) {
  return result_op(chan, KM_SOTER_GENERATE_ATTK,
                   "keymaster_soter_generate_attk");
}

long keymaster_soter_verify_attk(ipc::handle_t chan) {
  return result_op(chan, KM_SOTER_VERIFY_ATTK, "keymaster_soter_verify_attk");
}

long keymaster_soter_export_attk(ipc::handle_t chan, uint8_t* key,
                                 uint32_t* len) {
  long rc = copy_answer(chan, KM_SOTER_EXPORT_ATTK, key, len);
  if (rc != 0) return rc;
  TLOG("keymaster_soter_export_attk()... exit, rc=%ld", rc);
  return 0;
}

long keymaster_soter_get_device_id(ipc::handle_t chan, uint8_t* id,
                                   uint32_t* len) {
  long rc = copy_answer(chan, KM_SOTER_GET_DEVICE_ID, id, len);
  if (rc != 0) return rc;
  TLOG("%s: device id length (%u)", __func__, *len);
  TLOG("keymaster_soter_get_device_id()... exit, rc=%ld", rc);
  return 0;
}

long keymaster_soter_set_device_id(ipc::handle_t chan, const uint8_t* id,
                                   uint32_t size) {
  uint32_t cmd = KM_SOTER_SET_DEVICE_ID;
  ipc::iovec_t iov[2] = {{&cmd, sizeof(cmd)}, {const_cast<uint8_t*>(id), size}};
  ipc::ipc_msg_t msg = {id && size ? 2u : 1u, iov, 0, nullptr};
  long rc = ipc::send_msg(chan, &msg);
  if (rc < 0 || (size_t)rc != sizeof(cmd) + (id ? size : 0)) {
    TLOG("%s: failed (%ld %d) to send_msg", __func__, rc, (int)size);
    return rc != 0 ? rc : (long)ipc::ERR_IO;
  }
  ipc::ipc_msg_info_t inf;
  rc = peer_await_response(LOG_TAG, chan, &inf);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to await response", __func__, rc);
    return rc;
  }
  if (inf.len < 5) {
    TLOG("%s: invalid set_device_id len (%zu)", __func__, inf.len);
    ipc::put_msg(chan, inf.id);
    return ipc::ERR_NOT_FOUND;
  }
  if (inf.len - 4 > kSetIdAnswerBody) {
    TLOG("%s: answer of %zu bytes is longer than the buffer", __func__,
         inf.len);
    ipc::put_msg(chan, inf.id);
    return ipc::ERR_NOT_ENOUGH_BUFFER;
  }
  uint8_t body[kSetIdAnswerBody];
  rc = peer_read_response(LOG_TAG, chan, inf.id, cmd | 1, body, sizeof(body));
  if (rc != (long)inf.len) {
    TLOG("%s: failed read_msg(%ld, %zu)", __func__, rc, inf.len);
    return rc == 0 ? (long)ipc::ERR_IO : rc;
  }
  return 0;
}
