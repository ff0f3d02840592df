// UTF-8 decoding: every character of any byte string. A decoded character
// must be the shortest form of its value, so encoding the value again gives
// back exactly the bytes it was decoded from.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "graphics.h"

namespace {

// The encoder of the forms utf8towc accepts (1 to 6 bytes).
int encode(unsigned int value, unsigned char* out) {
  static const unsigned int kLimits[6] = {0x80,     0x800,     0x10000,
                                          0x200000, 0x4000000, 0x80000000u};
  static const unsigned char kLeads[6] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  int n = 0;
  while (n < 6 && value >= kLimits[n]) n++;
  if (n == 6) return 0;
  for (int i = n; i > 0; i--) {
    out[i] = (unsigned char)(0x80 | (value & 0x3F));
    value >>= 6;
  }
  out[0] = (unsigned char)(kLeads[n] | value);
  return n + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int left = (int)(size > 4096 ? 4096 : size);
  const unsigned char* p = data;
  while (left > 0) {
    unsigned int code = 0xDEADBEEF;
    int n = utf8towc(&code, p, left);
    if (n > left || n > 6) abort();
    if (n <= 0) {
      // 0: the text ends inside the sequence; ~i: byte i is at fault.
      if (n < 0 && ~n >= left) abort();
      p++, left--;
      continue;
    }
    unsigned char again[6];
    if (encode(code, again) != n || memcmp(again, p, n) != 0) abort();
    p += n, left -= n;
  }
  return 0;
}
