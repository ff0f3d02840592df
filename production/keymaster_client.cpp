// Keymaster secure-port client for the Soter operations.
#include "keymaster_client.h"

#include <stdint.h>
#include <string.h>

// Carries out Soter operations on a keymaster channel that the caller opens beforehand and closes
// afterwards. Bare commands share one exchange, which returns the answer's body in a heap buffer;
// one helper reduces that body to success or failure, another copies it to the caller, and both
// give the buffer back. Setting the device id sends data along, so it builds its own message and
// reads the answer into a small stack buffer.
#define LOG_TAG "libkeymaster"

#include "peer_exchange.h"
#include "prod_log.h"
#include "production_protocol.h"

namespace {

// With the 4-byte command word in front, the longest accepted answer to a set-id request is 20
// bytes.
constexpr size_t kSetIdAnswerBody = 16;

// The keymaster's signed result in a body: -1 when the body holds none.
long body_result(const uint8_t* body, uint32_t len) {
  // A 5-byte answer is accepted by the exchange but leaves a 1-byte body, too short for a number,
  // so it counts as failure.
  return len >= sizeof(int32_t) ? (int32_t)le32_get(body) : -1;
}

// Exchanges `cmd` and copies the body into `out` (room *len).
long copy_answer(ipc::handle_t chan, uint32_t cmd, uint8_t* out,
                 uint32_t* len) {
  uint8_t* body = nullptr;
  uint32_t body_len = 0;
  long rc = send_and_receive_msg_by_cmd(chan, cmd, &body, &body_len);
  TLOG("send_and_receive_msg_by_cmd: %ld", rc);
  // The exchange sets `body` only on success, so there is nothing to free here.
  if (rc != 0) return rc;
  // *len is still the room at this point. An 80-byte body for a 64-byte buffer is refused whole,
  // with `out` and *len unchanged.
  if (body_len > *len) {
    TLOG("%s: answer of %u bytes is longer than the buffer (%u)", __func__,
         body_len, *len);
    peer_body_free(body, body_len);
    return ipc::ERR_NOT_ENOUGH_BUFFER;
  }
  memcpy(out, body, body_len);
  *len = body_len;
  peer_body_free(body, body_len);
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
  // The number has to be taken out before the buffer is wiped and freed.
  long result = body_result(body, body_len);
  peer_body_free(body, body_len);
  TLOG("%s()... exit, rc=%ld", name, result);
  // Any non-zero result becomes -1; the keymaster's own number survives only in the log line
  // above.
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
  long rc = peer_send_req(LOG_TAG, chan, cmd, nullptr, 0);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to send req(%d)", __func__, rc, (int)cmd);
    return rc;
  }
  peer_answer a;
  // Five bytes are the command word plus at least one byte of body, so a bare 4-byte word is too
  // short. SIZE_MAX sets no upper limit, since the buffer is allocated to suit.
  rc = peer_answer_await(LOG_TAG, chan, 5, SIZE_MAX, &a);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to await response", __func__, rc);
    return rc;
  }
  if (rc == PEER_ANSWER_TOO_SHORT) {
    TLOG("%s: invalid cmd len (%zu)", __func__, a.inf.len);
    return ipc::ERR_NOT_FOUND;
  }
  // The answer's word is the command with its lowest bit set: 6 is answered by 7. This works
  // because the command numbers are even.
  if (peer_answer_take(LOG_TAG, chan, cmd | 1, &a) != 0) {
    TLOG("%s: out of memory (%zu)", __func__, a.inf.len - 4);
    return ipc::ERR_NO_MEMORY;
  }
  // A failed read is reported here and not by peer_answer_take, so the buffer already exists. It
  // must be released now because the caller gets no pointer on an error.
  if (a.read < 0) {
    peer_answer_release(&a);
    TLOG("%s: failed read_msg (%ld)", __func__, a.read);
    return a.read;
  }
  // The body goes to the caller, who gives it back with peer_body_free.
  *out_body = a.body;
  *out_len = (uint32_t)(a.inf.len - 4);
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
  // *len has changed from the room to the id's length.
  TLOG("%s: device id length (%u)", __func__, *len);
  TLOG("keymaster_soter_get_device_id()... exit, rc=%ld", rc);
  return 0;
}

long keymaster_soter_set_device_id(ipc::handle_t chan, const uint8_t* id,
                                   uint32_t size) {
  uint32_t cmd = KM_SOTER_SET_DEVICE_ID;
  ipc::iovec_t iov[2] = {{&cmd, sizeof(cmd)}, {const_cast<uint8_t*>(id), size}};
  // Without an id, or with size 0, only the command word is sent.
  ipc::ipc_msg_t msg = {id && size ? 2u : 1u, iov, 0, nullptr};
  long rc = ipc::send_msg(chan, &msg);
  if (rc < 0 || (size_t)rc != sizeof(cmd) + (id ? size : 0)) {
    TLOG("%s: failed (%ld %d) to send_msg", __func__, rc, (int)size);
    // A partial send returns its positive count, for example 20 when 36 bytes were due, so callers
    // must test for non-zero and not just for negative values. A count of 0 becomes ERR_IO, as it
    // would read as success.
    return rc != 0 ? rc : (long)ipc::ERR_IO;
  }
  peer_answer a;
  // The upper limit ensures that the answer fits the fixed buffer below.
  rc = peer_answer_await(LOG_TAG, chan, 5, sizeof(cmd) + kSetIdAnswerBody, &a);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to await response", __func__, rc);
    return rc;
  }
  if (rc == PEER_ANSWER_TOO_SHORT) {
    TLOG("%s: invalid set_device_id len (%zu)", __func__, a.inf.len);
    return ipc::ERR_NOT_FOUND;
  }
  if (rc == PEER_ANSWER_TOO_LONG) {
    TLOG("%s: answer of %zu bytes is longer than the buffer", __func__,
         a.inf.len);
    return ipc::ERR_NOT_ENOUGH_BUFFER;
  }
  uint8_t body[kSetIdAnswerBody];
  rc = peer_read_response(LOG_TAG, chan, a.inf.id, cmd | 1, body, sizeof(body));
  // The count includes the command word, so it is compared with the full message length.
  if (rc != (long)a.inf.len) {
    TLOG("%s: failed read_msg(%ld, %zu)", __func__, rc, a.inf.len);
    return rc == 0 ? (long)ipc::ERR_IO : rc;
  }
  return 0;
}
