// The NFC test's stages (case 27); the start function is in test_items.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The driver-level check of "/dev/sec-nfc": the bootloader's answer, then
// NCI reset and init in full-power mode. 0 on success, else -1 (or the
// failing control's result); the device is closed either way.
int check_nfc(void);

// The module's callbacks: an event and its status; a packet (at most 256
// bytes of it are kept) and its length.
void hal_context_callback(uint8_t event, uint8_t status);
void hal_context_data_callback(uint16_t len, uint8_t* data);

// The kind of tag a packet that came while polling reports: its interface
// (byte 4) and protocol (byte 5) give "Type 4 Tag." (2, 4, code 4), "Type 1
// Tag." (1, 1, code 1) or "Type 2 Tag." (1, 2, code 2); any other packet,
// one too short for those bytes included, is "Unknow tag" (code 0). The
// text goes into `text`; returns the code.
int nfc_tag_of(const uint8_t* packet, int len, char* text, size_t text_len);

// Sleeps `ms` milliseconds (scaled like every wait of the program), resuming
// after interruptions.
void OSI_delay(unsigned ms);
