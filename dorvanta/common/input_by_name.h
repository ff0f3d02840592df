// Finding an input event device by its name, for the tests that read a
// device of their own (the touch panel, the headset keys).
#pragma once

// Looks at "/dev/input/event0" up to "event15" in order and stops at the
// first that does not exist. Returns the first device whose name
// (EVIOCGNAME, 64 bytes) contains `part` (case-sensitive), opened read-only
// and switched to non-blocking through the device seam (close it with
// phone_dev_close), or -1.
int get_sensor_name(const char* part);
