/*
 * Converts between bytes and hex text. FromHex joins digits in twos and stops the program on bad
 * text, while ToHex writes a form that FromHex reads back.
 */
#include "hex.h"

#include <cstdio>
#include <cstdlib>

namespace parlon_test {

namespace {

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FromHex(const std::string& hex) {
  std::string bytes;
  // Holds the first digit of a pair, or -1 when none is waiting. A space does not reset it, so "0
  // 8" is one byte.
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    const int d = Digit(c);
    if (d < 0) {
      std::fprintf(stderr, "bad hex digit '%c' in \"%s\"\n", c, hex.c_str());
      std::abort();
    }
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + d));
      high = -1;
    }
  }
  if (high >= 0) {
    std::fprintf(stderr, "odd number of hex digits in \"%s\"\n", hex.c_str());
    std::abort();
  }
  return bytes;
}

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Unsigned, so that ff shifts to index 15 and not to a negative one.
  for (unsigned char b : bytes) {
    if (!hex.empty()) hex.push_back(' ');
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0xf]);
  }
  return hex;
}

}  // namespace parlon_test
