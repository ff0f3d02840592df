// The touch panel's multi-touch protocol as the multi-touch test (case 2)
// tells it from the device's absolute axes.
#pragma once

#include <linux/input.h>
#include <stddef.h>

#define MT_DRIVER_TYPE_A 4  // positions only, each contact ended by a report
#define MT_DRIVER_TYPE_B 5  // slots or tracking ids
#define MT_DRIVER_NONE 6    // no multi-touch positions

// The type of a device whose EV_ABS bit mask (8 bytes, bit n of byte n / 8
// for axis n) is `bits`: none without both ABS_MT_POSITION_X and
// ABS_MT_POSITION_Y, type B with ABS_MT_SLOT or ABS_MT_TRACKING_ID, else A.
int mt_driver_type(const unsigned char bits[8]);

// For the fuzz target: the test's state for a width x height screen and a
// panel of these maxima and driver type, then `events` handled as the
// worker handles them (drawing on whatever display there is; outside a
// running test no verdict is posted). Maxima of 0 or less hand over nothing.
void mt_replay_events(int width, int height, int max_x, int max_y,
                      int driver_type, const struct input_event* events,
                      size_t n);
