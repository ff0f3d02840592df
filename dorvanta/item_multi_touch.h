// The touch panel's multi-touch protocol as the multi-touch test (case 2)
// tells it from the device's absolute axes.
#pragma once

#define MT_DRIVER_TYPE_A 4  // positions only, each contact ended by a report
#define MT_DRIVER_TYPE_B 5  // slots or tracking ids
#define MT_DRIVER_NONE 6    // no multi-touch positions

// The type of a device whose EV_ABS bit mask (8 bytes, bit n of byte n / 8
// for axis n) is `bits`: none without both ABS_MT_POSITION_X and
// ABS_MT_POSITION_Y, type B with ABS_MT_SLOT or ABS_MT_TRACKING_ID, else A.
int mt_driver_type(const unsigned char bits[8]);
