// Encoding and decoding of the transport's frames, and their socket I/O.
// Numbers travel in the host's byte order: both ends are processes of the
// same host.
#include "ipc_frames.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

namespace ipc {
namespace {

// Both numbers come from the peer and later size allocations and credits, so zero and anything
// above the limits is refused.
bool queue_in_range(queue_size q) {
  return q.bufs != 0 && q.bufs <= MAX_RECV_BUFS && q.size != 0 &&
         q.size <= MAX_RECV_BUF_SIZE;
}

// memcpy is used because the fields lie at odd offsets in the frame, where a direct 32-bit access
// could be misaligned.
void put_queue(queue_size q, uint8_t* out) {
  memcpy(out, &q.bufs, 4);
  memcpy(out + 4, &q.size, 4);
}

queue_size get_queue(const uint8_t* in) {
  queue_size q;
  memcpy(&q.bufs, in, 4);
  memcpy(&q.size, in + 4, 4);
  return q;
}

}  // namespace

void encode_hello(const hello_frame& hello, uint8_t out[HELLO_SIZE]) {
  out[0] = FRAME_HELLO;
  out[1] = WIRE_VERSION;
  out[2] = hello.world;
  memcpy(out + 3, &hello.uuid, sizeof(hello.uuid));
  // The queue follows 3 header bytes and the 16-byte UUID, hence offset 19.
  put_queue(hello.queue, out + 19);
}

int decode_hello(const uint8_t* buf, size_t len, hello_frame* out) {
  // The length is compared first, so the reads of fixed offsets below stay inside the frame.
  if (len != HELLO_SIZE || buf[0] != FRAME_HELLO || buf[1] != WIRE_VERSION)
    return -1;
  out->world = buf[2];
  memcpy(&out->uuid, buf + 3, sizeof(out->uuid));
  out->queue = get_queue(buf + 19);
  // `out` is already filled when the range check fails, so it may be used only after a result of
  // 0.
  return queue_in_range(out->queue) ? 0 : -1;
}

void encode_accept(queue_size queue, uint8_t out[ACCEPT_SIZE]) {
  out[0] = FRAME_ACCEPT;
  put_queue(queue, out + 1);
}

int decode_accept(const uint8_t* buf, size_t len, queue_size* out) {
  if (len != ACCEPT_SIZE || buf[0] != FRAME_ACCEPT) return -1;
  *out = get_queue(buf + 1);
  return queue_in_range(*out) ? 0 : -1;
}

void encode_refuse(int32_t err, uint8_t out[REFUSE_SIZE]) {
  out[0] = FRAME_REFUSE;
  memcpy(out + 1, &err, 4);
}

int decode_refuse(const uint8_t* buf, size_t len, int32_t* err) {
  if (len != REFUSE_SIZE || buf[0] != FRAME_REFUSE) return -1;
  memcpy(err, buf + 1, 4);
  return 0;
}

bool is_credit(const uint8_t* buf, size_t len) {
  return len == CREDIT_SIZE && buf[0] == FRAME_CREDIT;
}

bool is_want(const uint8_t* buf, size_t len) {
  return len == WANT_SIZE && buf[0] == FRAME_WANT;
}

// `total` must equal the sum of the segment lengths, since the copy loop does not check it again.
// The type byte makes even an empty message a one-byte frame, distinct from end of file.
uint8_t* encode_data(const ipc_msg_t* msg, size_t total) {
  uint8_t* frame = (uint8_t*)malloc(total + 1);
  if (!frame) return nullptr;
  frame[0] = FRAME_DATA;
  size_t pos = 1;
  for (uint32_t i = 0; i < msg->num_iov; i++) {
    // An empty segment may have a null base, which memcpy must not be given.
    if (msg->iov[i].len) memcpy(frame + pos, msg->iov[i].base, msg->iov[i].len);
    pos += msg->iov[i].len;
  }
  return frame;
}

// Nothing is copied: *data points into `buf`, so the message must be stored before that buffer is
// wiped or reused.
int decode_data(const uint8_t* buf, size_t len, const uint8_t** data,
                size_t* len_out) {
  if (len < 1 || buf[0] != FRAME_DATA) return -1;
  *data = buf + 1;
  *len_out = len - 1;
  return 0;
}

int send_frame(int fd, const void* buf, size_t len) {
  ssize_t n;
  do {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the process.
    n = ::send(fd, buf, len, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n == (ssize_t)len ? 0 : -1;
}

// Works in batches of up to 16 packets. A frame with 20 credits goes out as the frame and 15
// credits, then 5 credits, and returns 21. As the frame is first, a result of at least 1 tells
// send_msg that its message left.
int send_credits_and_frame(int fd, uint32_t credits, const void* buf,
                           size_t len) {
  constexpr uint32_t kMax = 16;
  uint8_t credit = FRAME_CREDIT;
  int done = 0;
  while (credits > 0 || buf) {
    iovec iov[kMax];
    mmsghdr msgs[kMax];
    memset(msgs, 0, sizeof(msgs));
    uint32_t n = 0;
    if (buf) iov[n++] = {const_cast<void*>(buf), len};
    // Counted apart from `n`, which may include the data frame, so that only credits are
    // subtracted below.
    uint32_t credit_frames = 0;
    for (; credit_frames < credits && n < kMax; credit_frames++)
      iov[n++] = {&credit, CREDIT_SIZE};
    for (uint32_t i = 0; i < n; i++) {
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
    }
    int sent;
    do {
      sent = sendmmsg(fd, msgs, n, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return done;
    for (int i = 0; i < sent; i++)
      if (msgs[i].msg_len != iov[i].iov_len) return done + i;
    done += sent;
    // sendmmsg stops at the first packet that fails, so a short count ends the work with what went
    // out so far.
    if ((uint32_t)sent < n) return done;
    credits -= credit_frames;
    // The frame has gone; clearing it keeps later batches from sending it again and lets the loop
    // end.
    buf = nullptr;
  }
  return done;
}

ssize_t recv_frame(int fd, uint8_t* buf, size_t cap) {
  ssize_t n;
  do {
    // MSG_TRUNC reports the packet's real length, so a result above `cap` shows the caller that
    // the frame was cut.
    n = ::recv(fd, buf, cap, MSG_DONTWAIT | MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : -2;
  return n;
}

int recv_frames(int fd, uint8_t* const* bufs, size_t cap, size_t* lens,
                int max) {
  constexpr int kMax = 8;
  if (max > kMax) max = kMax;
  iovec iov[kMax];
  mmsghdr msgs[kMax];
  memset(msgs, 0, sizeof(msgs));
  for (int i = 0; i < max; i++) {
    iov[i] = {bufs[i], cap};
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  int n;
  do {
    n = recvmmsg(fd, msgs, (unsigned)max, MSG_DONTWAIT | MSG_TRUNC, nullptr);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : -2;
  for (int i = 0; i < n; i++) {
    lens[i] = msgs[i].msg_len;
    // Frames hold at least a type byte, so length 0 is read as the end and is counted as an entry:
    // two frames and a hang-up return 3. Later entries of `lens` are left unset.
    if (lens[i] == 0) return i + 1;
  }
  return n;
}

}  // namespace ipc
