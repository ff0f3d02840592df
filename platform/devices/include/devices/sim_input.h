// Simulated input event devices, served from a test or a tool. A device is
// the socket node "/dev/input/eventN" under the phone root plus its name and
// axis ranges in "<root>/host/devices/input-eventN.conf". Every reader that
// opens the node has its own connection; each record sent reaches every
// reader connected at that moment as one read.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct sim_input_device;

struct sim_input_axis {
  int code, minimum, maximum;
};

// One contact of a multi-touch frame. Protocol B sends the slot and the
// tracking id (-1 lifts the contact); protocol A sends positions only.
struct sim_touch_point {
  int slot, tracking_id, x, y;
};

// Creates "/dev/input/event<number>" with the given name and axes. Returns
// the device, or NULL (errno set) when the node cannot be made.
struct sim_input_device* sim_input_create(unsigned number, const char* name,
                                          const struct sim_input_axis* axes,
                                          int n_axes);

// Closes every connection and removes the node; NULL is accepted.
void sim_input_destroy(struct sim_input_device* dev);

// The readers connected now (pending connections are taken in first).
int sim_input_readers(struct sim_input_device* dev);

// Sends one event record (host `struct input_event`) to every reader;
// returns the number of readers it reached.
int sim_input_event(struct sim_input_device* dev, int type, int code,
                    int value);

// Sends `len` raw bytes as one record (for short or malformed records).
int sim_input_raw(struct sim_input_device* dev, const void* bytes, size_t len);

// A key press (1), release (0) or repeat (2) followed by a report.
int sim_input_key(struct sim_input_device* dev, int code, int value);

// Trackball motion of `steps` on the vertical axis followed by a report.
int sim_input_trackball(struct sim_input_device* dev, int steps);

// One multi-touch frame of `n` contacts (n 0 with protocol A lifts all),
// ending with a report. `protocol_b` selects slots and tracking ids.
int sim_input_touch(struct sim_input_device* dev,
                    const struct sim_touch_point* points, int n,
                    int protocol_b);

// Closes every reader's connection, as an unplugged device hangs up.
void sim_input_hangup(struct sim_input_device* dev);

#ifdef __cplusplus
}
#endif
