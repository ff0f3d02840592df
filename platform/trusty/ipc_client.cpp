// Blocking client with deadlines over the IPC layer; see trusty/ipc_client.h.
#include "trusty/ipc_client.h"

#include <time.h>

namespace {

// The monotonic clock keeps deadlines steady when the system's date is changed.
int64_t now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// A deadline already passed gives 0. Without the check, being 3 ms late would wrap to a wait of
// about 49 days.
uint32_t left_ms(int64_t deadline) {
  int64_t left = deadline - now_ms();
  return left < 0 ? 0 : (uint32_t)left;
}

// The handle belongs to the caller only on success; each failure after connect closes it here.
ipc::handle_t open_with(const char* port, uint32_t flags, uint32_t timeout_ms) {
  int64_t deadline = now_ms() + timeout_ms;
  // A synchronous connect polls without a limit, so the connect is made asynchronous and the
  // deadline is kept by the waits below.
  ipc::handle_t h = ipc::connect(port, flags | ipc::IPC_CONNECT_ASYNC);
  if (h < 0) return h;
  for (;;) {
    ipc::uevent_t ev;
    int rc = ipc::wait(h, &ev, left_ms(deadline));
    if (rc < 0) {
      ipc::close(h);
      return rc;
    }
    // READY is tested before HUP: a server may accept, answer and hang up before this wait, and
    // its answer can still be read.
    if (ev.event & ipc::IPC_HANDLE_POLL_READY) return h;
    if (ev.event & (ipc::IPC_HANDLE_POLL_HUP | ipc::IPC_HANDLE_POLL_ERROR)) {
      ipc::close(h);
      return ipc::ERR_CHANNEL_CLOSED;
    }
  }
}

// One time budget covers all three steps: of 1000 ms, an open that took 300 leaves about 700 for
// the send, and the receive gets what remains after that.
long call_with(uint32_t flags, const char* port, const void* req,
               size_t req_len, void* answer, size_t cap, uint32_t timeout_ms) {
  int64_t deadline = now_ms() + timeout_ms;
  ipc::handle_t h = open_with(port, flags, timeout_ms);
  if (h < 0) return h;
  long rc = ipc_client_send(h, req, req_len, left_ms(deadline));
  if (rc >= 0) rc = ipc_client_recv(h, answer, cap, left_ms(deadline));
  ipc::close(h);
  return rc;
}

}  // namespace

ipc::handle_t ipc_client_open(const char* port, uint32_t timeout_ms) {
  return open_with(port, ipc::IPC_CONNECT_WAIT_FOR_PORT, timeout_ms);
}

long ipc_client_send(ipc::handle_t h, const void* buf, size_t len,
                     uint32_t timeout_ms) {
  int64_t deadline = now_ms() + timeout_ms;
  ipc::iovec_t iov = {const_cast<void*>(buf), len};
  ipc::ipc_msg_t msg = {1, &iov, 0, nullptr};
  for (;;) {
    long rc = ipc::send_msg(h, &msg);
    // Only a lack of credit is worth waiting for. The failed send has also armed SEND_UNBLOCKED,
    // so the wait below can end when the peer releases a slot.
    if (rc != ipc::ERR_NOT_ENOUGH_BUFFER) return rc;
    ipc::uevent_t ev;
    do {
      int w = ipc::wait(h, &ev, left_ms(deadline));
      if (w < 0) return w;
      if (ev.event & ipc::IPC_HANDLE_POLL_HUP) return ipc::ERR_CHANNEL_CLOSED;
    } while (!(ev.event & ipc::IPC_HANDLE_POLL_SEND_UNBLOCKED));
  }
}

// Returns the message's full length even when fewer bytes were copied: a 100-byte message read
// into a 64-byte buffer gives 100, so the caller must compare the result with `cap`.
long ipc_client_recv(ipc::handle_t h, void* buf, size_t cap,
                     uint32_t timeout_ms) {
  int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    ipc::ipc_msg_info_t info;
    int rc = ipc::get_msg(h, &info);
    if (rc == ipc::NO_ERROR) {
      ipc::iovec_t iov = {buf, cap};
      ipc::ipc_msg_t msg = {1, &iov, 0, nullptr};
      long n = ipc::read_msg(h, info.id, 0, &msg);
      // Put back even after a failed read; otherwise the slot stays taken and the peer never
      // regains its credit.
      ipc::put_msg(h, info.id);
      return n < 0 ? n : (long)info.len;
    }
    if (rc != ipc::ERR_NO_MSG) return rc;
    ipc::uevent_t ev;
    int w = ipc::wait(h, &ev, left_ms(deadline));
    if (w < 0) return w;
    // Messages that came before the hang-up stay readable, so HUP ends the call only when no MSG
    // comes with it.
    if ((ev.event & ipc::IPC_HANDLE_POLL_HUP) &&
        !(ev.event & ipc::IPC_HANDLE_POLL_MSG))
      return ipc::ERR_CHANNEL_CLOSED;
  }
}

long ipc_client_call(const char* port, const void* req, size_t req_len,
                     void* answer, size_t cap, uint32_t timeout_ms) {
  return call_with(ipc::IPC_CONNECT_WAIT_FOR_PORT, port, req, req_len, answer,
                   cap, timeout_ms);
}

long ipc_client_call_served(const char* port, const void* req, size_t req_len,
                            void* answer, size_t cap, uint32_t timeout_ms) {
  return call_with(0, port, req, req_len, answer, cap, timeout_ms);
}
