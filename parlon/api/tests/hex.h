// Hex text <-> bytes for wire vectors in tests.
#ifndef PARLON_API_TESTS_HEX_H_
#define PARLON_API_TESTS_HEX_H_

#include <string>

namespace parlon_test {

// Bytes from hex digits; spaces are ignored. Aborts the test program on an
// odd digit count or a non-hex character (a broken table row).
std::string FromHex(const std::string& hex);

// Lower-case hex digits, one space between bytes.
std::string ToHex(const std::string& bytes);

}  // namespace parlon_test

#endif  // PARLON_API_TESTS_HEX_H_
