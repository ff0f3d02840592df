// Keybox writer: one request, one answer, on a keymaster connection.
#include "keybox_writer.h"

#include <stdint.h>

#define LOG_TAG "writekeybox"

#include "peer_exchange.h"
#include "prod_log.h"
#include "production_protocol.h"

namespace {

long send_request(ipc::handle_t chan, uint32_t cmd) {
  return peer_send_req(LOG_TAG, chan, cmd, nullptr, 0);
}

// Awaits and reads the answer to `cmd`; the body's first number, or -2 when
// the answer is too short to hold one or cannot be read.
long exchange_result(ipc::handle_t chan, uint32_t cmd) {
  peer_answer a;
  // A number is read only from a body that holds one.
  long rc = peer_answer_await(LOG_TAG, chan, sizeof(uint32_t) + sizeof(int32_t),
                              SIZE_MAX, &a);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to await response", __func__, rc);
    return rc;
  }
  if (rc == PEER_ANSWER_TOO_SHORT) {
    TLOG("%s: token len (%zu)", __func__, a.inf.len);
    return ipc::ERR_NOT_FOUND;
  }
  TLOG("%s: inf.len = (%zu)", __func__, a.inf.len);
  TLOG("%s: length = (%d)", __func__, (int)(a.inf.len - 4));
  if (peer_answer_take(LOG_TAG, chan, cmd | 1, &a) != 0) {
    TLOG("%s: out of memory (%zu)", __func__, a.inf.len - 4);
    return ipc::ERR_NO_MEMORY;
  }
  long result = ipc::ERR_NOT_FOUND;
  if (a.read == (long)a.inf.len)
    result = (int32_t)le32_get(a.body);
  else
    TLOG("%s: invalid read length: (%zu != %zu)", __func__, (size_t)a.read,
         a.inf.len);
  peer_answer_release(&a);
  TLOG("%s: read_msg (%d)", __func__, (int)result);
  return result;
}

}  // namespace

long Production_write_keybox(ipc::handle_t chan, const uint8_t* keybox,
                             uint32_t size) {
  if (!keybox || size == 0) return ipc::ERR_NOT_VALID;
  TLOG("%s: data_buf size = (%d) KM_WRITE_KEYBOX =%d ", __func__, (int)size,
       KM_WRITE_KEYBOX);
  long rc = peer_send_req(LOG_TAG, chan, KM_WRITE_KEYBOX, keybox, size);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to send req", __func__, rc);
    return rc;
  }
  return exchange_result(chan, KM_WRITE_KEYBOX);
}

long Production_check_keybox(ipc::handle_t chan) {
  long rc = send_request(chan, KM_CHECK_KEYBOX);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to send req", __func__, rc);
    return rc;
  }
  return exchange_result(chan, KM_CHECK_KEYBOX);
}
