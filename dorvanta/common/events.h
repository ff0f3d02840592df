// Input event reader: the kernel's input event devices, opened once, read
// one event at a time together with the descriptor of the device it came
// from (touch handling keeps state per device).
#pragma once

#include <linux/input.h>

#define EV_MAX_DEVICES 16

#if defined(__arm__) && !defined(__aarch64__)
static_assert(sizeof(struct input_event) == 16, "the phone's input record");
#endif

// Opens every "event*" entry of "/dev/input" read-only, at most 16; entries
// that cannot be opened are skipped. Always 0 (no folder: no devices).
int ev_init(void);

// Waits for input on all devices (one pass without waiting when dont_wait is
// non-zero) and reads one whole event of the first ready device in table
// order into `ev`. Returns that device's descriptor, or -1 when dont_wait is
// set and no event was read. A device that hangs up or fails is closed and
// dropped; a short read moves on to the next ready device.
int ev_get(struct input_event* ev, int dont_wait);

// The number of devices open.
int ev_count(void);

// Closes every device (the program keeps them for its life; tests start
// over with it).
void ev_exit(void);
