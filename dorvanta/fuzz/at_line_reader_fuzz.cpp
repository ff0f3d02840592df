// The AT channel's line reader fed from memory: the input is a series of
// reads (a length byte, then that many bytes), taken as lines the way an
// exchange takes them. Every line must be a terminated text inside the
// reader's buffer or its prompt.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "at_channel.h"
#include "fuzz_support.h"

namespace {

void check_line(const at_line_reader& r, const char* line) {
  if (line == r.prompt) {
    if (strcmp(line, "> ") != 0) abort();
    return;
  }
  if (line < r.buf || line >= r.buf + AT_LINE_BUFFER_SIZE) abort();
  if (memchr(line, '\0', r.buf + AT_LINE_BUFFER_SIZE - line) == NULL) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static at_line_reader reader;
  at_reader_init(&reader);
  FuzzBytes in(data, size);
  while (in.left() > 0) {
    // Lengths up to 4 KiB: reads longer than the buffer are cut by the room.
    size_t len = (size_t)in.u8() * 16 + in.u8() % 16;
    std::string chunk = in.bytes(len);
    size_t at = 0;
    do {
      for (char* line; (line = at_reader_take(&reader)) != NULL;)
        check_line(reader, line);
      at += at_reader_feed(&reader, chunk.data() + at, chunk.size() - at);
    } while (at < chunk.size());
  }
  for (char* line; (line = at_reader_take(&reader)) != NULL;)
    check_line(reader, line);
  return 0;
}
