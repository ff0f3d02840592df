// Host stand-in for the secure world's IPC calls: ports, channels, messages
// and events with the shapes a trusted application expects. Everything is in
// namespace ipc so close/connect/accept/wait never clash with libc; callers
// always qualify (ipc::close(h)).
//
// Two implementations share this header and are chosen at link time:
// trusty_ipc (Unix-domain SOCK_SEQPACKET sockets under $PHONE_ROOT, one
// process per trusted application) and trusty_ipc_script (an in-process
// script for unit tests, see ipc_script.h).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

namespace ipc {

typedef int32_t handle_t;  // valid handles are > 0

struct uuid_t {
  uint32_t time_low;
  uint16_t time_mid;
  uint16_t time_hi_and_version;
  uint8_t clock_seq_and_node[8];
};

struct uevent_t {
  handle_t handle;
  uint32_t event;
  void* cookie;
};

struct iovec_t {
  void* base;
  size_t len;
};

struct ipc_msg_t {
  uint32_t num_iov;
  iovec_t* iov;
  uint32_t num_handles;  // handle transfer is not supported: always 0
  handle_t* handles;
};

struct ipc_msg_info_t {
  size_t len;
  uint32_t id;
  uint32_t num_handles;
};

constexpr uint32_t INFINITE_TIME = 0xFFFFFFFFu;

// Event bits. READY and SEND_UNBLOCKED are reported once; MSG stays set while
// a message waits for get_msg, HUP once the peer closed, ERROR after a peer
// broke the protocol.
constexpr uint32_t IPC_HANDLE_POLL_NONE = 0x0;
constexpr uint32_t IPC_HANDLE_POLL_READY = 0x1;
constexpr uint32_t IPC_HANDLE_POLL_ERROR = 0x2;
constexpr uint32_t IPC_HANDLE_POLL_HUP = 0x4;
constexpr uint32_t IPC_HANDLE_POLL_MSG = 0x8;
constexpr uint32_t IPC_HANDLE_POLL_SEND_UNBLOCKED = 0x10;

// port_create flags: who may connect.
constexpr uint32_t IPC_PORT_ALLOW_TA_CONNECT = 0x1;
constexpr uint32_t IPC_PORT_ALLOW_NS_CONNECT = 0x2;

// connect flags.
constexpr uint32_t IPC_CONNECT_WAIT_FOR_PORT = 0x1;
constexpr uint32_t IPC_CONNECT_ASYNC = 0x2;

constexpr size_t IPC_PORT_PATH_MAX = 64;

// Error numbers (the values are what callers compare with).
enum : int {
  NO_ERROR = 0,
  ERR_GENERIC = -1,
  ERR_NOT_FOUND = -2,
  ERR_NO_MSG = -4,
  ERR_NO_MEMORY = -5,
  ERR_NOT_VALID = -7,
  ERR_INVALID_ARGS = -8,
  ERR_NOT_ENOUGH_BUFFER = -9,
  ERR_TIMED_OUT = -13,
  ERR_ALREADY_EXISTS = -14,
  ERR_CHANNEL_CLOSED = -15,
  ERR_IO = -20,
  ERR_NOT_SUPPORTED = -24,
  ERR_TOO_BIG = -25,
  ERR_NOT_IMPLEMENTED = -27,
  ERR_BAD_STATE = -31,
  ERR_BUSY = -33,
  ERR_BAD_HANDLE = -42,
  ERR_ACCESS_DENIED = -43,
};

// Which side of the machine this process plays.
enum world_t { IPC_WORLD_SECURE = 0, IPC_WORLD_NORMAL = 1 };

// Sets this process's identity: a trusted application (with its UUID) or a
// normal-world client (whose UUID peers always see as all zero). Call before
// any other call; may be called again (tests). Returns 0.
int host_init(const uuid_t* self, world_t world);

// Creates a port named `path` (at most 64 characters, no '/') that accepts
// connections as `flags` allow; each channel of it can queue `num_recv_bufs`
// messages of at most `recv_buf_size` bytes in each direction. Returns the
// port handle, ERR_ALREADY_EXISTS when the port is served already, or
// another negative error.
handle_t port_create(const char* path, uint32_t num_recv_bufs,
                     size_t recv_buf_size, uint32_t flags);

// Connects to port `path`. Without WAIT_FOR_PORT a missing port gives
// ERR_NOT_FOUND; with it the call (or, with ASYNC, the handle) waits until the
// port appears. Synchronous: returns once the server accepted, or
// ERR_ACCESS_DENIED / ERR_CHANNEL_CLOSED. ASYNC: returns the handle at once;
// READY follows on accept, HUP on refusal.
handle_t connect(const char* path, uint32_t flags);

// Takes one pending connection of `port`; fills `peer_uuid` (all zero for a
// normal-world peer). ERR_NO_MSG when none is pending.
handle_t accept(handle_t port, uuid_t* peer_uuid);

// Closes a port or channel: the peer sees HUP, unread messages are dropped.
int close(handle_t h);

// The cookie every later event of `h` carries.
int set_cookie(handle_t h, void* cookie);

// Waits up to `timeout_ms` (INFINITE_TIME: no limit) for an event of `h`.
// Returns 0 with `ev` filled, ERR_TIMED_OUT, or another negative error.
int wait(handle_t h, uevent_t* ev, uint32_t timeout_ms);

// The same over every open handle of the process, taking turns among ready
// handles. Returns a negative error when there is no handle to wait on.
int wait_any(uevent_t* ev, uint32_t timeout_ms);

// The oldest message not yet taken: fills `info`; ERR_NO_MSG when none.
int get_msg(handle_t h, ipc_msg_info_t* info);

// Copies message `msg_id` from byte `offset` into the segments of `msg`;
// returns the bytes copied. Repeatable until put_msg.
ssize_t read_msg(handle_t h, uint32_t msg_id, uint32_t offset, ipc_msg_t* msg);

// Releases message `msg_id`, giving the sender one queue slot back.
int put_msg(handle_t h, uint32_t msg_id);

// Sends the segments of `msg` as one message; returns the bytes sent.
// ERR_NOT_ENOUGH_BUFFER when the peer's queue is full (SEND_UNBLOCKED
// follows once it frees a slot), ERR_TOO_BIG over the peer's message size,
// ERR_CHANNEL_CLOSED after the peer hung up.
ssize_t send_msg(handle_t h, ipc_msg_t* msg);

}  // namespace ipc
