// Reading the small text nodes of sysfs (power supply, USB, block devices)
// that several test items judge by.
#pragma once

#include <stddef.h>

// Reads at most `max` bytes of the node `path` (a phone path, or a path
// relative to the working folder) into `buf` of `size` bytes, always
// terminated (max is cut to size - 1). Returns the bytes read (0 for an
// empty node), or -1 with errno when the node does not open or read.
int item_read_node(const char* path, char* buf, size_t size, size_t max);

// 1 when `path` exists.
int item_node_exists(const char* path);

// Tests and simulated runs: a script that answers reads of chosen nodes
// with values that change from read to read (current samples, a fuel gauge
// that moves). It returns the bytes it put into `buf` (at most `max`,
// terminated by the caller), -1 for a node that does not open, or -2 to
// read the file. NULL removes it.
typedef int (*item_node_script)(const char* path, char* buf, size_t max);
void item_nodes_set_script(item_node_script script);
