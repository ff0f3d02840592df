// Files of the simulated devices under "<root>/host/devices": configuration
// (written by sim_devices.h installers or the phone layout), append-only
// event logs that tests and tools read, and the record of the frame on
// display that screenshots use.
#pragma once

#include <stddef.h>

// Reads the whole phone file `path` into `buf` (terminated); returns its
// length or -1.
int sim_read_file(const char* path, char* buf, size_t len);

// Replaces the phone file `path` with `text` (written beside it, renamed).
int sim_write_file(const char* path, const char* text);

// Appends one line to the phone file `path` with a single write.
int sim_log_line(const char* path, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

// The value of the word "key=value" in `line` (words separated by blanks),
// or `def` when absent or not a number.
long sim_word_long(const char* line, const char* key, long def);

// Copies the value of "key=value" into `out`; returns 1 when found.
int sim_word_str(const char* line, const char* key, char* out, size_t outlen);

// 1 when `word` is one of the comma-separated values of "key=a,b,c".
int sim_word_lists(const char* line, const char* key, const char* word);

// 1 when `phone_path` is `node` and the node's file exists under the root
// (a simulated device is present while its node is).
int sim_node_present(const char* phone_path, const char* node);

// `len` bytes as "xx xx xx" into `out` (terminated; cut at its end).
void sim_hex(const unsigned char* data, size_t len, char* out, size_t outlen);

// Records the frame on display: `len` bytes of pixel rows in the phone file
// `node` from `offset`, `width` x `height` pixels of `pixel_bytes`, rows
// `pitch` bytes apart.
int sim_display_publish(const char* node, long offset, int width, int height,
                        int pitch, int pixel_bytes);
