// The simulated sensor hub's calibration interface, as text: a command
// written to the command node ("c T" or "c T p", decimal numbers separated
// by single spaces, an optional line end), and the answer rules of
// "<root>/host/devices/sensorhub.conf":
//   answer C T TEXT
// (C and T a number or "*"; the first matching line answers; TEXT "keep"
// leaves the answer node as it was, "empty" empties it, "absent" removes it,
// any other word becomes its contents). Both parsers take buffers, so they
// can be fed anything.
#pragma once

#include <stddef.h>

struct sensorhub_command {
  int cmd, type, param;
  int has_param;
};

// 0 with *out filled, or -1 when `text` (len bytes) is not a command.
int sensorhub_parse_command(const char* text, size_t len,
                            struct sensorhub_command* out);

enum sensorhub_answer_kind {
  SENSORHUB_KEEP,
  SENSORHUB_EMPTY,
  SENSORHUB_ABSENT,
  SENSORHUB_TEXT,
};

// The answer the rules (`rules`, len bytes) give to `c`: its kind and, for
// SENSORHUB_TEXT, the word (terminated, cut to outlen - 1). No matching
// rule: SENSORHUB_KEEP.
enum sensorhub_answer_kind sensorhub_answer(const char* rules, size_t len,
                                            const struct sensorhub_command* c,
                                            char* out, size_t outlen);
