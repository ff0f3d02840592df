#include "peer_exchange.h"

#include "prod_log.h"

long peer_await_response(const char* tag, ipc::handle_t chan,
                         ipc::ipc_msg_info_t* inf) {
  ipc::uevent_t ev;
  long rc = ipc::wait(chan, &ev, ipc::INFINITE_TIME);
  if (rc < 0) {
    prod_log(tag, __LINE__,
             "await_response: interrupted waiting for response (%ld)", rc);
    return rc;
  }
  rc = ipc::get_msg(chan, inf);
  if (rc < 0)
    prod_log(tag, __LINE__, "await_response: failed to get_msg (%ld)", rc);
  return rc;
}

long peer_read_response(const char* tag, ipc::handle_t chan, uint32_t msg_id,
                        uint32_t expect_cmd, uint8_t* body, size_t body_len) {
  uint32_t cmd = 0;
  ipc::iovec_t iov[2] = {{&cmd, sizeof(cmd)}, {body, body_len}};
  ipc::ipc_msg_t msg = {2, iov, 0, nullptr};
  long rc = ipc::read_msg(chan, msg_id, 0, &msg);
  ipc::put_msg(chan, msg_id);
  if (rc < 0) return rc;
  if (cmd != expect_cmd) {
    prod_log(tag, __LINE__,
             "read_response: invalid response (0x%x) for cmd (0x%x)", cmd,
             expect_cmd);
    return ipc::ERR_NOT_VALID;
  }
  return rc;
}
