// Image-version client: one 16-byte request answered in the same layout.
#include "imgversion_client.h"

// Performs a blocking request and answer with the image-version service and maps its result word
// to an error code. One 16-byte struct on the caller's stack serves both directions, so the answer
// overwrites the request. Sending copes with a full queue, receiving insists on a whole message,
// and the public call checks the length before it trusts the result.
#define LOG_TAG "libzelqimgversion"

#include "prod_log.h"
#include "production_protocol.h"

namespace {

struct imgversion_msg {
  uint32_t cmd;
  uint32_t arg0;
  uint32_t arg1;
  uint32_t result;
};

// Kept apart from ERR_NOT_VALID, which parameter errors, unhandled commands and short answers
// share.
constexpr int kInvalidMagic = -100;

long send_once(ipc::handle_t h, imgversion_msg* m) {
  ipc::iovec_t iov = {m, sizeof(*m)};
  ipc::ipc_msg_t msg = {1, &iov, 0, nullptr};
  return ipc::send_msg(h, &msg);
}

long zelqimgversion_send_req(ipc::handle_t h, imgversion_msg* m) {
  long rc = send_once(h, m);
  if (rc == ipc::ERR_NOT_ENOUGH_BUFFER) {
    // The service's queue is full: wait for it to take our message once.
    for (;;) {
      ipc::uevent_t ev;
      int w = ipc::wait(h, &ev, ipc::INFINITE_TIME);
      if (w < 0) {
        TLOG("failed to wait for outgoing queue to free up");
        return w;
      }
      // Tested first, so free queue space wins when several events arrive together. The message is
      // sent again just once; a second full queue is returned as an error.
      if (ev.event & ipc::IPC_HANDLE_POLL_SEND_UNBLOCKED) {
        rc = send_once(h, m);
        break;
      }
      // A message that arrives before the request is out cannot be its answer. It is left untaken
      // and the call gives up.
      if (ev.event & ipc::IPC_HANDLE_POLL_MSG) return ipc::ERR_BUSY;
      if (ev.event & ipc::IPC_HANDLE_POLL_HUP) return ipc::ERR_CHANNEL_CLOSED;
    }
  }
  if (rc < 0) TLOG("%s: failed (%d) to send_msg", __func__, (int)rc);
  return rc;
}

long zelqimgversion_get_res(ipc::handle_t h, imgversion_msg* m) {
  ipc::uevent_t ev;
  int rc = ipc::wait(h, &ev, ipc::INFINITE_TIME);
  if (rc < 0) {
    TLOG("%s: interrupted waiting for response", __func__);
    return rc;
  }
  ipc::ipc_msg_info_t inf;
  rc = ipc::get_msg(h, &inf);
  if (rc < 0) {
    TLOG("%s: failed to get_msg (%d)", __func__, rc);
    return rc;
  }
  ipc::iovec_t iov = {m, sizeof(*m)};
  ipc::ipc_msg_t msg = {1, &iov, 0, nullptr};
  long n = ipc::read_msg(h, inf.id, 0, &msg);
  // Done even after a failed read, so the message does not stay held. A failure here is only
  // logged; the read's count decides the result.
  rc = ipc::put_msg(h, inf.id);
  if (rc < 0) TLOG("%s: failed to read msg (%d)", __func__, rc);
  if (n < 0) return n;
  // Catches answers longer than the struct: of 20 bytes only 16 fit, which gives ERR_IO. A 12-byte
  // answer passes here and is left to the caller's length check.
  if ((size_t)n != inf.len) {
    TLOG("%s: partial message read (%zd vs. %zd)", __func__, (ssize_t)n,
         (ssize_t)inf.len);
    return ipc::ERR_IO;
  }
  return n;
}

}  // namespace

int zelqimgversion_open(ipc::handle_t* handle) {
  ipc::handle_t h =
      ipc::connect(IMGVERSION_PORT, ipc::IPC_CONNECT_WAIT_FOR_PORT);
  // *handle is written only on success.
  if (h < 0) return h;
  *handle = h;
  return 0;
}

void zelqimgversion_close(ipc::handle_t handle) {
  ipc::close(handle);
}

int zelq_init_imgversion(ipc::handle_t handle) {
  imgversion_msg m = {ZELQ_IMGVERSION_INIT, 0, 0, 0};
  long rc = zelqimgversion_send_req(handle, &m);
  if (rc >= 0) {
    rc = zelqimgversion_get_res(handle, &m);
    if (rc < 0) TLOG("%s: failed (%d) to get response", __func__, (int)rc);
  }
  if (rc < 0) return (int)rc;
  // `result` is the last field and was sent as 0, which is also the success code. Without this
  // check a 12-byte answer would leave it at 0 and pass for success.
  if ((size_t)rc < sizeof(m)) {
    TLOG("invalid msg length (%zd < %zd)", (ssize_t)rc, (ssize_t)sizeof(m));
    return ipc::ERR_NOT_VALID;
  }
  switch (m.result) {
    case ZELQ_IMGVERSION_NO_ERROR:
      // The count is exactly 16 by now, so this gives 0.
      return (int)(rc - sizeof(m));
    case ZELQ_IMGVERSION_ERR_INTERNAL:
      TLOG("cmd 0x%x: internal server error", m.cmd);
      return ipc::ERR_GENERIC;
    case ZELQ_IMGVERSION_ERR_MAGIC:
      TLOG("cmd 0x%x: invalid magic", m.cmd);
      return kInvalidMagic;
    case ZELQ_IMGVERSION_ERR_PARAM:
      TLOG("cmd 0x%x: parameter is invalid", m.cmd);
      return ipc::ERR_NOT_VALID;
    case ZELQ_IMGVERSION_ERR_UNHANDLED:
      TLOG("cmd 0x%x: is unhandles command", m.cmd);
      return ipc::ERR_NOT_VALID;
    default:
      TLOG("cmd 0x%x: unhandled server response %u", m.cmd, m.result);
      return ipc::ERR_GENERIC;
  }
}
