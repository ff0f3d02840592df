// Frames of the host IPC transport. Each SOCK_SEQPACKET packet is one frame
// starting with its type byte; end of file on the socket is the hang-up.
// The decoders take whatever a peer sent: they accept only a frame of the
// right type and length, with queue sizes in range.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "trusty/ipc.h"

namespace ipc {

enum frame_type : uint8_t {
  FRAME_HELLO =
      1,  // client -> server: version, world, 16-byte UUID, u32 num_recv_bufs,
          // u32 recv_buf_size of the client's own queue
  FRAME_ACCEPT = 2,  // server -> client: u32 num_recv_bufs, u32 recv_buf_size
  FRAME_REFUSE = 3,  // server -> client: i32 error, then the server closes
  FRAME_DATA = 4,    // one message
  FRAME_CREDIT = 5,  // receiver -> sender: one queue slot released
  FRAME_WANT = 6,    // sender -> receiver: no credit left, send what you owe
};

constexpr uint8_t WIRE_VERSION = 1;
constexpr size_t HELLO_SIZE = 1 + 1 + 1 + 16 + 4 + 4;
constexpr size_t ACCEPT_SIZE = 1 + 4 + 4;
constexpr size_t REFUSE_SIZE = 1 + 4;
constexpr size_t CREDIT_SIZE = 1;
constexpr size_t WANT_SIZE = 1;

// Largest message a port may declare.
constexpr size_t MAX_RECV_BUF_SIZE = 65536;
constexpr uint32_t MAX_RECV_BUFS = 64;

// The queue a connecting side offers for what the server sends back, as a
// normal-world driver or a trusted application's client channel would.
constexpr uint32_t CLIENT_RECV_BUFS = 8;
constexpr uint32_t CLIENT_RECV_BUF_SIZE = 4096;

// A receive queue: how many messages of how many bytes at most.
struct queue_size {
  uint32_t bufs;
  uint32_t size;
};

// What a connecting side says of itself.
struct hello_frame {
  uint8_t world;     // world_t as a byte
  uuid_t uuid;       // as claimed; meaningful for the secure world only
  queue_size queue;  // its own receive queue
};

void encode_hello(const hello_frame& hello, uint8_t out[HELLO_SIZE]);
// 0 with `out` filled for a HELLO of WIRE_VERSION; -1 for anything else.
int decode_hello(const uint8_t* buf, size_t len, hello_frame* out);

void encode_accept(queue_size queue, uint8_t out[ACCEPT_SIZE]);
// 0 with the port's queue for an ACCEPT; -1 for anything else.
int decode_accept(const uint8_t* buf, size_t len, queue_size* out);

void encode_refuse(int32_t err, uint8_t out[REFUSE_SIZE]);
// 0 with the error for a REFUSE; -1 for anything else.
int decode_refuse(const uint8_t* buf, size_t len, int32_t* err);

// True for a CREDIT frame.
bool is_credit(const uint8_t* buf, size_t len);
// True for a WANT frame.
bool is_want(const uint8_t* buf, size_t len);

// A DATA frame holding the message's segments in order, `total` bytes of
// them (the caller summed them), in a new buffer of total + 1 bytes that
// the caller wipes and frees; nullptr without memory.
uint8_t* encode_data(const ipc_msg_t* msg, size_t total);
// The message of a DATA frame: 0 with *data and *len, -1 for another frame.
int decode_data(const uint8_t* buf, size_t len, const uint8_t** data,
                size_t* len_out);

// Sends one whole frame: 0, or -1 when the peer is gone or it was cut.
int send_frame(int fd, const void* buf, size_t len);
// Sends the frame `buf` of `len` bytes (when `buf` is not null), then
// `credits` CREDIT frames, in one system call. Returns how many whole frames
// went out (the frame first); fewer than asked means the peer is gone.
int send_credits_and_frame(int fd, uint32_t credits, const void* buf,
                           size_t len);
// Receives one frame without blocking: >0 its length (the full length even
// when it was cut to `cap`), 0 end of file, -1 nothing there, -2 error.
ssize_t recv_frame(int fd, uint8_t* buf, size_t cap);
// Receives up to `max` frames without blocking, frame i into bufs[i] (at
// most `cap` bytes), its full length into lens[i] (0: end of file, after
// which nothing more is stored). Returns how many were stored (a count
// below `max` means none waits now), -1 when none waits, -2 on an error.
int recv_frames(int fd, uint8_t* const* bufs, size_t cap, size_t* lens,
                int max);

}  // namespace ipc
