// Client of the keymaster's secure port for the Soter attestation key
// (module tag "libkeymaster"). Each call works on a connection opened with
// keymaster_open and blocks until the keymaster answers.
#pragma once

#include <stdint.h>

#include "trusty/ipc.h"

enum {
  KM_SOTER_GENERATE_ATTK = 2,
  KM_SOTER_VERIFY_ATTK = 4,
  KM_SOTER_EXPORT_ATTK = 6,
  KM_SOTER_GET_DEVICE_ID = 8,
  KM_SOTER_SET_DEVICE_ID = 12,
};

// Connects to the keymaster's secure port (waiting for it to appear):
// the connection, or a negative error.
ipc::handle_t keymaster_open(void);
void keymaster_close(ipc::handle_t chan);

// Sends the bare command `cmd` and reads the answer's body into a new buffer
// that the caller wipes and frees with peer_body_free (peer_exchange.h). 0, -2
// for an answer without a body, -5 without memory, -20 for a partial send, -7
// for a wrong answer word, or the transport's error.
long send_and_receive_msg_by_cmd(ipc::handle_t chan, uint32_t cmd,
                                 uint8_t** out_body, uint32_t* out_len);

// 0 when the keymaster reports success, -1 when it reports failure or sends
// no result, or the exchange's error.
long keymaster_soter_generate_attk(ipc::handle_t chan);
long keymaster_soter_verify_attk(ipc::handle_t chan);

// Copies the ATTK public key into `key`; *len holds the room on entry and the
// key's length on return. 0, -9 when the key is longer than the room, or the
// exchange's error.
long keymaster_soter_export_attk(ipc::handle_t chan, uint8_t* key,
                                 uint32_t* len);

// Sets the device id to `id` (`size` bytes). 0, or a non-zero failure (the
// send's result, -2 for a short answer, -9 for an answer longer than 16
// bytes of body, the read's result).
long keymaster_soter_set_device_id(ipc::handle_t chan, const uint8_t* id,
                                   uint32_t size);

// Copies the device id into `id`; *len holds the room on entry and the id's
// length on return. 0, -9 when it is longer than the room, or the
// exchange's error.
long keymaster_soter_get_device_id(ipc::handle_t chan, uint8_t* id,
                                   uint32_t* len);
