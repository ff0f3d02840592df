// Await and read steps shared by the clients of the peer applications
// (keymaster, IFAA). Log lines carry the calling client's tag.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "trusty/ipc.h"

// Waits without a time-out for the answer and takes it: 0 with `inf`
// filled, or the error of wait / get_msg.
long peer_await_response(const char* tag, ipc::handle_t chan,
                         ipc::ipc_msg_info_t* inf);

// Reads the whole answer (word, then `body_len` bytes of body) and releases
// it: the bytes read, -7 when the word is not `expect_cmd`, or the error.
long peer_read_response(const char* tag, ipc::handle_t chan, uint32_t msg_id,
                        uint32_t expect_cmd, uint8_t* body, size_t body_len);
