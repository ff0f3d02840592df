// The IFAA application's side of PRODUCTION_SECURE_IFAA (tag
// "trusty_production"): request {2; key blob}, answer {2; i32 status; ...}.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "trusty/ipc.h"

enum { IFAA_CMD_SAVE_RSA = 2 };

// Waits without a time-out for the answer and takes it: 0 with `inf`
// filled, or the error of wait / get_msg.
long ifaa_await_response(ipc::handle_t chan, ipc::ipc_msg_info_t *inf);

// Reads the whole answer (word, then `body_len` bytes of body) and
// releases it: the bytes read, -7 when the word is not 2, or the error.
long ifaa_read_response(ipc::handle_t chan, uint32_t msg_id, uint8_t *body, size_t body_len);
