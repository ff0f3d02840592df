// Touch virtual keys: a finger lifted inside a screen area becomes a key.
// Each touch device gets the three bottom buttons (105, 106, 107), one key
// per menu row of a page (1..max_items) and, when the configuration file has
// a "Menu" key line, the board's own virtual keys first. Called only by the
// input thread, so the device records take no lock.
#pragma once

#include <linux/input.h>
#include <stddef.h>

#define TOUCH_MAX_DEVICES 8
#define TOUCH_MAX_VKEYS 32

struct virtual_key {
  int code;
  int cx, cy;  // centre
  int w, h;    // size
};

struct touch_device {
  int used;
  int fd;
  int is_touch;
  int first_slot;
  int current_slot;
  int contacts_down;
  int tracking_id;
  int saw_x, saw_y, saw_mt_report, saw_tracking_id;
  int touch_down;
  int min_x, max_x, min_y, max_y;
  int x, y;
  int start_x, start_y;
  virtual_key vkeys[TOUCH_MAX_VKEYS];
  int vkey_count;
};

// Keeps the touch state of the device `fd` and, on a release inside a
// virtual key, rewrites `ev` into EV_KEY with that key's code and value 2.
// A release also empties the key queue.
void touch_handle_input(int fd, struct input_event* ev);

// Builds the virtual keys of a new touch device from the geometry in force.
void setup_virtual_keys(touch_device* dev);

// The release step: rewrites `ev` for the first key holding the point.
void handle_release(touch_device* dev, struct input_event* ev);

// The record of `fd`, or NULL (tests).
const touch_device* touch_device_of(int fd);

// Forgets every device (tests).
void touch_reset(void);

// Parses a virtual-key description (groups "0x01:code:cx:cy:w:h" joined by
// ':') into `keys`, starting at `count` keys already there; empty fields are
// skipped, groups whose first field is not "0x01" are skipped whole, and
// only the first 32 keys (192 fields) count. Returns the new count.
int parse_virtual_keys(const char* description, virtual_key* keys, int count);

// The keys of a touch device as setup_virtual_keys builds them, from the
// contents of a board virtual-key file (`len` bytes of `text`; NULL or 0:
// the board has none): up to 32 key lines of the board (comment and blank
// lines skipped), then the generated buttons and rows, which no board line
// can shift. `keys` holds TOUCH_MAX_VKEYS. Returns the count.
int virtual_keys_from_board_text(const char* text, size_t len,
                                 virtual_key* keys);
