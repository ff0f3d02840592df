// Frames of the host IPC transport. Each SOCK_SEQPACKET packet is one frame
// starting with its type byte; end of file on the socket is the hang-up.
#pragma once

#include <stdint.h>

namespace ipc {

enum frame_type : uint8_t {
  FRAME_HELLO =
      1,  // client -> server: version, world, 16-byte UUID, u32 num_recv_bufs,
          // u32 recv_buf_size of the client's own queue
  FRAME_ACCEPT = 2,  // server -> client: u32 num_recv_bufs, u32 recv_buf_size
  FRAME_REFUSE = 3,  // server -> client: i32 error, then the server closes
  FRAME_DATA = 4,    // one message
  FRAME_CREDIT = 5,  // receiver -> sender: one queue slot released
};

constexpr uint8_t WIRE_VERSION = 1;
constexpr size_t HELLO_SIZE = 1 + 1 + 1 + 16 + 4 + 4;
constexpr size_t ACCEPT_SIZE = 1 + 4 + 4;
constexpr size_t REFUSE_SIZE = 1 + 4;

// Largest message a port may declare.
constexpr size_t MAX_RECV_BUF_SIZE = 65536;
constexpr uint32_t MAX_RECV_BUFS = 64;

// The queue a connecting side offers for what the server sends back, as a
// normal-world driver or a trusted application's client channel would.
constexpr uint32_t CLIENT_RECV_BUFS = 8;
constexpr uint32_t CLIENT_RECV_BUF_SIZE = 4096;

}  // namespace ipc
