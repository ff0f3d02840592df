// Await and read steps of the exchange with the IFAA application.
#include "ifaa_exchange.h"

// The two halves of receiving an answer: the first blocks until a message can be taken, the second
// copies it out, releases it and checks its leading word. The id from the first call's `inf` is
// what the second needs.
#define LOG_TAG "trusty_production"

#include "prod_log.h"

long ifaa_await_response(ipc::handle_t chan, ipc::ipc_msg_info_t *inf) {
  ipc::uevent_t ev;
  long rc = ipc::wait(chan, &ev, ipc::INFINITE_TIME);
  if (rc < 0) {
    TLOG("%s: interrupted waiting for response (%ld)", __func__, rc);
    return rc;
  }
  // The event bits are not examined; get_msg decides whether there is an answer.
  rc = ipc::get_msg(chan, inf);
  if (rc < 0) TLOG("%s: failed to get_msg (%ld)", __func__, rc);
  return rc;
}

long ifaa_read_response(ipc::handle_t chan, uint32_t msg_id, uint8_t *body, size_t body_len) {
  // Starting from 0 makes an empty answer fail the check below.
  uint32_t cmd = 0;
  ipc::iovec_t iov[2] = {{&cmd, sizeof(cmd)}, {body, body_len}};
  ipc::ipc_msg_t msg = {2, iov, 0, nullptr};
  long rc = ipc::read_msg(chan, msg_id, 0, &msg);
  // Released before the word is checked, so a rejected answer is given back too.
  ipc::put_msg(chan, msg_id);
  if (rc >= 0 && cmd != IFAA_CMD_SAVE_RSA) {
    TLOG("%s: invalid response (0x%x) for cmd (0x%x)", __func__, cmd, IFAA_CMD_SAVE_RSA);
    rc = ipc::ERR_NOT_VALID;
  }
  TLOG("read_response: rc = %ld, size = %d", rc, (int)body_len);
  return rc;
}
