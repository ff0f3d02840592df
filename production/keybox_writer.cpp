// Keybox writer: one request, one answer, on a keymaster connection.
#include "keybox_writer.h"

#define LOG_TAG "writekeybox"

#include "peer_exchange.h"
#include "prod_alloc.h"
#include "prod_log.h"
#include "production_protocol.h"

namespace {

long send_req(ipc::handle_t chan, uint32_t cmd, const uint8_t* data,
              uint32_t size) {
  ipc::iovec_t iov[2] = {{&cmd, sizeof(cmd)},
                         {const_cast<uint8_t*>(data), size}};
  ipc::ipc_msg_t msg = {data && size ? 2u : 1u, iov, 0, nullptr};
  long rc = ipc::send_msg(chan, &msg);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to send_msg", __func__, rc);
    return rc;
  }
  size_t expected = sizeof(cmd) + (data ? size : 0);
  if ((size_t)rc != expected) {
    TLOG("%s: msg invalid size (%zu != %zu)", __func__, (size_t)rc, expected);
    return ipc::ERR_IO;
  }
  return rc;
}

long send_request(ipc::handle_t chan, uint32_t cmd) {
  return send_req(chan, cmd, nullptr, 0);
}

// Awaits and reads the answer to `cmd`; the body's first number, or -2 when
// the answer is too short to hold one or cannot be read.
long exchange_result(ipc::handle_t chan, uint32_t cmd) {
  long result = ipc::ERR_NOT_FOUND;
  ipc::ipc_msg_info_t inf;
  long rc = peer_await_response(LOG_TAG, chan, &inf);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to await response", __func__, rc);
    return rc;
  }
  // A number is read only from a body that holds one.
  if (inf.len < sizeof(uint32_t) + sizeof(int32_t)) {
    TLOG("%s: token len (%zu)", __func__, inf.len);
    ipc::put_msg(chan, inf.id);
    return ipc::ERR_NOT_FOUND;
  }
  TLOG("%s: inf.len = (%zu)", __func__, inf.len);
  TLOG("%s: length = (%d)", __func__, (int)(inf.len - 4));
  uint8_t* body = (uint8_t*)prod_malloc(inf.len - 4);
  if (!body) {
    TLOG("%s: out of memory (%zu)", __func__, inf.len - 4);
    ipc::put_msg(chan, inf.id);
    return ipc::ERR_NO_MEMORY;
  }
  rc = peer_read_response(LOG_TAG, chan, inf.id, cmd | 1, body, inf.len - 4);
  if (rc == (long)inf.len)
    result = (int32_t)le32_get(body);
  else
    TLOG("%s: invalid read length: (%zu != %zu)", __func__, (size_t)rc,
         inf.len);
  prod_free(body);
  TLOG("%s: read_msg (%d)", __func__, (int)result);
  return result;
}

}  // namespace

long Production_write_keybox(ipc::handle_t chan, const uint8_t* keybox,
                             uint32_t size) {
  if (!keybox || size == 0) return ipc::ERR_NOT_VALID;
  TLOG("%s: data_buf size = (%d) KM_WRITE_KEYBOX =%d ", __func__, (int)size,
       KM_WRITE_KEYBOX);
  long rc = send_req(chan, KM_WRITE_KEYBOX, keybox, size);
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
