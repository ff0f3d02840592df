// Writing the phone's sysfs attribute nodes (LEDs, backlights, the vibrator,
// the flash): small text values, one write per open. On the phone these are
// the plain calls. On the host a node is a regular file beneath the root
// (platform/root_files.h): it is never created (a missing node fails as on
// the phone), it is truncated when opened so the file holds the last value
// written (sysfs ignores truncation), and every write that succeeds is also
// recorded in
// "<root>/host/node-writes", one line a write:
//   <milliseconds> <node> <text>
// (monotonic clock; the node as a phone path; a newline in the text as
// "\n"), so a test or a user sees sequences that the last value cannot show.
#pragma once

#include <stddef.h>
#include <sys/types.h>

// Where the host records node writes.
#define PHONE_NODE_WRITES "/host/node-writes"

// Opens the existing node `path` (a phone path) read-write. Returns the
// descriptor, or -1 with errno.
int phone_node_open(const char* path);

// write(2) of `len` bytes to a node descriptor from phone_node_open.
ssize_t phone_node_write(int fd, const void* data, size_t len);

// close(2).
int phone_node_close(int fd);
