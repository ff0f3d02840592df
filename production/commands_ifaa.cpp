// PRODUCTION_SECURE_IFAA: hands an IFAA key blob to the IFAA application.
#include <stdint.h>
#include <string.h>

#define LOG_TAG "trusty_production"

#include "commands.h"
#include "peer_exchange.h"
#include "prod_alloc.h"
#include "prod_log.h"
#include "production_protocol.h"
#include "production_state.h"

namespace {

// The IFAA application's request {2; key blob} is answered {2; i32 status;
// ...}.
enum { IFAA_CMD_SAVE_RSA = 2 };

// Sends {2; blob} on the IFAA channel: 0, or status 12 / 13.
int send_blob(ipc::handle_t chan, const uint8_t* blob, uint32_t size) {
  // The sum is done in size_t, so with a 64-bit size_t even the largest payload cannot wrap; a
  // 64-byte blob makes a 68-byte message.
  size_t msg_size = (size_t)size + 4;
  uint8_t* req = (uint8_t*)prod_malloc(msg_size);
  if (!req) return PROD_ERROR_NO_MEMORY_OR_IFAA;
  le32_put(req, IFAA_CMD_SAVE_RSA);
  if (size) memcpy(req + 4, blob, size);
  ipc::iovec_t iov = {req, msg_size};
  ipc::ipc_msg_t msg = {1, &iov, 0, nullptr};
  long rc = ipc::send_msg(chan, &msg);
  // The copy of the key blob is wiped before rc is examined, so the failure returns below leave no
  // copy in freed memory either.
  prod_wipe(req, msg_size);
  prod_free(req);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to send_msg", __func__, rc);
    return PROD_ERROR_IFAA_EXCHANGE;
  }
  if ((size_t)rc != msg_size) {
    TLOG("%s: msg invalid size (%zu != %zu)", __func__, (size_t)rc, msg_size);
    return PROD_ERROR_IFAA_EXCHANGE;
  }
  return 0;
}

}  // namespace

// Sends the blob, then waits on the same channel for the answer. A missing channel, a failed
// allocation in send_blob and a refusal by the application share one status, while transport
// trouble gives the other.
int IfaaSaveRsa(const uint8_t* msg, uint32_t payload_size, uint8_t*,
                uint32_t*) {
  ipc::handle_t chan = g_production.ifaa_handle;
  if (chan < 0) return PROD_ERROR_NO_MEMORY_OR_IFAA;
  TLOG("data_len = %d, msg_size = %d.", (int)payload_size,
       (int)payload_size + 4);
  int status = send_blob(chan, msg + PRODUCTION_REQ_HEADER_SIZE, payload_size);
  if (status) return status;

  peer_answer a;
  // 8 bytes are the command word and the status; SIZE_MAX sets no upper limit on the answer.
  long rc = peer_answer_await(LOG_TAG, chan, 8, SIZE_MAX, &a);
  if (rc < 0) {
    TLOG("%s: failed (%ld) to await response", __func__, rc);
    return PROD_ERROR_IFAA_EXCHANGE;
  }
  // The status is read only from an answer that holds one.
  if (rc == PEER_ANSWER_TOO_SHORT) {
    TLOG("%s: invalid  ret len (%zu)", __func__, a.inf.len);
    return PROD_ERROR_IFAA_EXCHANGE;
  }
  if (peer_answer_take(LOG_TAG, chan, IFAA_CMD_SAVE_RSA, &a) != 0) {
    TLOG("%s: out of memory (%zu)", __func__, a.inf.len - 4);
    return PROD_ERROR_IFAA_EXCHANGE;
  }
  TLOG("read_response: rc = %ld, size = %d", a.read, (int)(a.inf.len - 4));
  // Failure is assumed first: only a complete read whose status word is 0 clears it. With a length
  // of 8, a read of 6 is logged and keeps the failure.
  status = PROD_ERROR_NO_MEMORY_OR_IFAA;
  if (a.read == (long)a.inf.len) {
    if ((int32_t)le32_get(a.body) == 0) status = 0;
  } else if (a.read >= 0) {
    TLOG("%s: invalid read length: (%zu != %zu)", __func__, (size_t)a.read,
         a.inf.len);
  }
  peer_answer_release(&a);
  return status;
}
