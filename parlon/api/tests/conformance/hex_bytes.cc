/*
 * Converts in both directions between hex text and raw bytes, keeping a pair's first digit back
 * until its second arrives.
 */
#include "hex_bytes.h"

namespace conformance {
namespace {

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool HexToBytes(const std::string& hex, std::string* bytes) {
  bytes->clear();
  // Value of a waiting first digit, else -1: for "1f", 1 waits, then 1 * 16 + 15 gives 31.
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    int d = Digit(c);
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

std::string BytesToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so bytes from 0x80 up still index within 0 to 15.
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace conformance
