// Key input of the auto-test server: its input thread over the shared key
// queue, the key waits with deadlines, and the keypad access of the keypad
// command (input open or closed).
#pragma once

#include <linux/input.h>
#include <time.h>

#define KEY_STATE_CODES 768     // codes that keep a pressed state
#define KEY_WAIT_SIMP_MS 10000  // ui_wait_key_simp's wait
#define TRACKBALL_THRESHOLD 3

// What the keypad waits fill in: the keys come from input events, not a
// scanned matrix, so row and column are always 0xFFFF and gio 0.
struct kpd_info_t {
  int key;
  unsigned short row;
  unsigned short col;
  unsigned short gio;
};

// Opens the input devices and starts input_thread (detached). 0, or -1
// when the thread cannot start.
int key_init(void);

// Reads input events for ever and fills the key queue.
void* input_thread(void* arg);

// One event of the input thread: trackball motion beyond three steps as
// the up or down key, presses and repeats of keys (not touches) queued.
void input_process_event(const struct input_event* ev);

// The pressed state last reported for `code` (0 for codes of 768 or more).
int input_key_state(int code);

// The oldest key, or -1 when `deadline` (CLOCK_MONOTONIC) passes first.
int ui_wait_key(const struct timespec* deadline);
// ui_wait_key with the deadline 10 s (scaled) from now.
int ui_wait_key_simp(void);
// The oldest key without waiting, or -1.
int ui_read_key(void);

// Opens the kernel test driver, empties the queue and opens the keypad;
// 1. inputClose closes the keypad; 1.
int inputOpen(void);
int inputClose(void);
int input_is_open(void);

// Waits up to `seconds` (from the current whole second) for a key while
// the keypad is open, else takes -1 at once; fills `info` and returns the
// key or -1.
int inputKPDWaitKeyPress(struct kpd_info_t* info, int seconds);
// A key already queued, without waiting; -1 when there is none.
int inputKPDGetKeyInfo(struct kpd_info_t* info);

// Back to the start state: keypad closed, no motion, no key pressed (tests).
void key_input_reset(void);
