// Reading the small text nodes of sysfs (OTG, headset, battery).
#pragma once

#include <stddef.h>
#include <sys/types.h>

// Opens the node `path` (a phone path), reads at most `max` bytes into
// `buf` (which must hold max + 1: the text is always terminated) and closes
// it. Returns the bytes read, or -1 with errno kept from the failing open or
// read; `*opened` (when given) tells which of the two failed.
ssize_t node_read_text(const char* path, char* buf, size_t max,
                       bool* opened = nullptr);
