// Writing and checking the keymaster attestation keybox over the keymaster's
// secure port (module tag "writekeybox").
#pragma once

#include <stdint.h>

#include "trusty/ipc.h"

enum { KM_WRITE_KEYBOX = 10, KM_CHECK_KEYBOX = 14 };

// Sends {KM_WRITE_KEYBOX; keybox} on `chan` and waits for the answer.
// Returns the keymaster's signed result (0 = stored), -7 for no keybox,
// -2 for a short or unreadable answer, -5 without memory, -20 for a partial
// send, or the transport's error.
long Production_write_keybox(ipc::handle_t chan, const uint8_t* keybox,
                             uint32_t size);

// Sends {KM_CHECK_KEYBOX}; returns the keymaster's result (0 = a keybox is
// present) or an error as above.
long Production_check_keybox(ipc::handle_t chan);
