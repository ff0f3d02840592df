// Steps shared by the clients of the peer applications (keymaster, IFAA):
// sending a request, awaiting the answer, taking its body and giving it
// back. Log lines carry the calling client's tag.
//
// Taking an answer, as every client does it:
//   peer_answer a;
//   long rc = peer_answer_await(tag, chan, min_len, max_len, &a);
//   ... rc < 0: the wait failed; PEER_ANSWER_TOO_SHORT / _TOO_LONG: the
//   message was refused (already released) ...
//   if (peer_answer_take(tag, chan, expect_cmd, &a) != 0) ... no memory ...
//   ... a.read == (long)a.inf.len: a.body holds the whole body ...
//   peer_answer_release(&a);
// Every path of await and take releases the message; release wipes the
// copied body before freeing it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "trusty/ipc.h"

// Sends {cmd; `size` bytes of data} (the bare command when `data` is null
// or `size` 0). Returns the bytes sent; a send of another length logs and
// gives -20; a failed send logs and gives its error. Logs as "send_req".
long peer_send_req(const char* tag, ipc::handle_t chan, uint32_t cmd,
                   const uint8_t* data, uint32_t size);

// Waits without a time-out for the answer and takes it: 0 with `inf`
// filled, or the error of wait / get_msg.
long peer_await_response(const char* tag, ipc::handle_t chan,
                         ipc::ipc_msg_info_t* inf);

// Reads the whole answer (word, then `body_len` bytes of body) and releases
// it: the bytes read, -7 when the word is not `expect_cmd`, or the error.
long peer_read_response(const char* tag, ipc::handle_t chan, uint32_t msg_id,
                        uint32_t expect_cmd, uint8_t* body, size_t body_len);

// Results of peer_answer_await and peer_answer_take besides 0 and the
// transport's errors.
enum {
  PEER_ANSWER_TOO_SHORT = 1,
  PEER_ANSWER_TOO_LONG = 2,
  PEER_ANSWER_NO_MEMORY = 3,
};

// One answer of a peer: the message get_msg announced and, once taken, its
// body (the message less its 4-byte command word).
struct peer_answer {
  ipc::ipc_msg_info_t inf;
  uint8_t* body;  // inf.len - 4 bytes, owned until peer_answer_release
  long read;      // inf.len when read whole, -7 for a wrong word, the error
};

// Awaits the answer (peer_await_response). Returns 0 with a->inf set, the
// wait's error, or PEER_ANSWER_TOO_SHORT / PEER_ANSWER_TOO_LONG for a
// message shorter than `min_len` (or than a command word) or longer than
// `max_len` bytes, which is released unread. a->body is null afterwards.
long peer_answer_await(const char* tag, ipc::handle_t chan, size_t min_len,
                       size_t max_len, peer_answer* a);

// Takes the awaited message's body, checking its word against `expect_cmd`
// (peer_read_response), and releases the message. Returns 0 with a->read
// and a->body set (the body also after a failed read), or
// PEER_ANSWER_NO_MEMORY with nothing allocated.
long peer_answer_take(const char* tag, ipc::handle_t chan, uint32_t expect_cmd,
                      peer_answer* a);

// Wipes and frees the body taken into `a` (nothing when there is none).
void peer_answer_release(peer_answer* a);

// Wipes and frees a body of `len` bytes handed out of a peer_answer.
void peer_body_free(uint8_t* body, size_t len);
