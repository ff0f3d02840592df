// A blocking client of one secure-world port with deadlines, over the IPC
// layer: what a normal-world tool (or a test) needs to send requests and
// read answers without ever hanging.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "trusty/ipc.h"

// Connects to `port`, waiting up to `timeout_ms` for the port to appear and
// accept. Returns the channel, or ERR_TIMED_OUT, ERR_ACCESS_DENIED,
// ERR_CHANNEL_CLOSED or another negative error (the handle is then closed).
ipc::handle_t ipc_client_open(const char* port, uint32_t timeout_ms);

// Sends one message, waiting up to `timeout_ms` while the peer's queue is
// full. Returns the bytes sent or a negative error.
long ipc_client_send(ipc::handle_t h, const void* buf, size_t len,
                     uint32_t timeout_ms);

// Waits up to `timeout_ms` for one message and copies at most `cap` bytes of
// it into `buf`. Returns its full length, ERR_CHANNEL_CLOSED when the peer
// hung up without sending one, ERR_TIMED_OUT or another negative error.
long ipc_client_recv(ipc::handle_t h, void* buf, size_t cap,
                     uint32_t timeout_ms);

// open + send + recv + close. Returns the answer's length or an error.
long ipc_client_call(const char* port, const void* req, size_t req_len,
                     void* answer, size_t cap, uint32_t timeout_ms);

// The same for a port that must be served already: when nobody serves it
// (no socket, or one that its dead server left) it fails at once with
// ERR_NOT_FOUND instead of waiting for it.
long ipc_client_call_served(const char* port, const void* req, size_t req_len,
                            void* answer, size_t cap, uint32_t timeout_ms);
