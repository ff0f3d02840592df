// Writing a decimal value into a sysfs node (LEDs, backlights, the
// vibrator). Shared by the factory test program and the auto-test server.
#pragma once

// Writes `value` as decimal text without a newline ("%d" into an 8-byte
// buffer, so at most 7 characters) into the node `path`, in one write.
// Returns 0, or -1 with errno when the node does not open (nothing logged).
int sysfs_write_value(const char* path, int value);

// The same for callers that only log: an open failure is logged and the
// value dropped.
void LedSetValue(const char* path, int value);
