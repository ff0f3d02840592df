/*
 * Carries one command exchange over an IPC channel: a request goes out as a single message, then a
 * blocking wait picks up the answer, and its length is checked before a body buffer is allocated.
 * The message id and length travel from the await step to the take step inside peer_answer, so
 * await must have returned 0 before take runs. The copied body stays with the caller until it is
 * released.
 */
#include "peer_exchange.h"

#include "prod_alloc.h"
#include "prod_log.h"

long peer_send_req(const char* tag, ipc::handle_t chan, uint32_t cmd,
                   const uint8_t* data, uint32_t size) {
  ipc::iovec_t iov[2] = {{&cmd, sizeof(cmd)},
                         {const_cast<uint8_t*>(data), size}};
  ipc::ipc_msg_t msg = {data && size ? 2u : 1u, iov, 0, nullptr};
  long rc = ipc::send_msg(chan, &msg);
  if (rc < 0) {
    prod_log(tag, __LINE__, "%s: failed (%ld) to send_msg", "send_req", rc);
    return rc;
  }
  // A null `data` counts as no bytes even when `size` is not 0, matching the iovec count above.
  // Five bytes of data make 4 + 5 = 9.
  size_t expected = sizeof(cmd) + (data ? size : 0);
  if ((size_t)rc != expected) {
    prod_log(tag, __LINE__, "%s: msg invalid size (%zu != %zu)", "send_req",
             (size_t)rc, expected);
    return ipc::ERR_IO;
  }
  return rc;
}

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
  // Put back before the result is looked at, so a failed read or a wrong word releases the message
  // too.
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

long peer_answer_await(const char* tag, ipc::handle_t chan, size_t min_len,
                       size_t max_len, peer_answer* a) {
  *a = peer_answer{};
  long rc = peer_await_response(tag, chan, &a->inf);
  if (rc < 0) return rc;
  // A body is what follows the command word, so a message needs one.
  if (a->inf.len < min_len || a->inf.len < sizeof(uint32_t))
    rc = PEER_ANSWER_TOO_SHORT;
  if (a->inf.len > max_len) rc = PEER_ANSWER_TOO_LONG;
  // The id is spent after this, so a caller that gets a non-zero result must not go on to
  // peer_answer_take.
  if (rc != 0) ipc::put_msg(chan, a->inf.id);
  return rc;
}

long peer_answer_take(const char* tag, ipc::handle_t chan, uint32_t expect_cmd,
                      peer_answer* a) {
  // Does not wrap, because peer_answer_await refuses a message shorter than the command word. A
  // 12-byte answer has an 8-byte body.
  size_t body_len = a->inf.len - sizeof(uint32_t);
  a->body = (uint8_t*)prod_malloc(body_len);
  if (!a->body) {
    ipc::put_msg(chan, a->inf.id);
    return PEER_ANSWER_NO_MEMORY;
  }
  a->read =
      peer_read_response(tag, chan, a->inf.id, expect_cmd, a->body, body_len);
  return 0;
}

void peer_body_free(uint8_t* body, size_t len) {
  if (!body) return;
  prod_wipe(body, len);
  prod_free(body);
}

void peer_answer_release(peer_answer* a) {
  // `inf` must stay unchanged since the take, as the wipe length comes from it. For an answer
  // never taken the subtraction may wrap, but a null body returns before the length is used.
  peer_body_free(a->body, a->inf.len - sizeof(uint32_t));
  a->body = nullptr;
}
