// The NFC test's stages (case 27); the start function is in test_items.h.
#pragma once

#include <stdint.h>

// The driver-level check of "/dev/sec-nfc": the bootloader's answer, then
// NCI reset and init in full-power mode. 0 on success, else -1 (or the
// failing control's result); the device is closed either way.
int check_nfc(void);

// The module's callbacks: an event and its status; a packet (at most 256
// bytes of it are kept) and its length.
void hal_context_callback(uint8_t event, uint8_t status);
void hal_context_data_callback(uint16_t len, uint8_t* data);

// Sleeps `ms` milliseconds (scaled like every wait of the program), resuming
// after interruptions.
void OSI_delay(unsigned ms);
