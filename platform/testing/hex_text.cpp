/*
 * Turns hex text into bytes and back. Both overloads of of() share one formatter, which puts the
 * separator only between pairs, so empty input gives an empty string. bytes_of() builds on parse()
 * and ends the program where parse() only returns false.
 */
#include "hex_text.h"

#include <stdio.h>
#include <stdlib.h>

namespace hex_text {
namespace {

int digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string of_range(const uint8_t* data, size_t len, const char* separator) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < len; i++) {
    if (i > 0) out += separator;
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

}  // namespace

bool parse(const std::string& hex, std::string* bytes) {
  bytes->clear();
  // Holds the first digit of a pair, or -1 between pairs: "0a" stores 0, then pushes 0 * 16 + 10 =
  // 10. Spaces leave it alone, so "0 a" gives the same byte.
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    int d = digit(c);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      bytes->push_back(static_cast<char>(high * 16 + d));
      high = -1;
    }
  }
  return high < 0;
}

std::string bytes_of(const std::string& hex) {
  std::string bytes;
  if (!parse(hex, &bytes)) {
    fprintf(stderr, "broken hex text \"%s\"\n", hex.c_str());
    abort();
  }
  return bytes;
}

std::string of(const std::string& bytes, const char* separator) {
  return of_range(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                  separator);
}

std::string of(const std::vector<uint8_t>& bytes, const char* separator) {
  return of_range(bytes.data(), bytes.size(), separator);
}

}  // namespace hex_text
