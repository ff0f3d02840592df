// Hex text <-> bytes for the hand-encoded wire vectors ("0a 01 61").
#ifndef PARLON_API_TESTS_CONFORMANCE_HEX_BYTES_H_
#define PARLON_API_TESTS_CONFORMANCE_HEX_BYTES_H_

#include <string>

namespace conformance {

// Parses pairs of hex digits, spaces ignored. Returns false on any other
// character or an odd digit count.
bool HexToBytes(const std::string& hex, std::string* bytes);

// Lower-case hex pairs separated by single spaces.
std::string BytesToHex(const std::string& bytes);

}  // namespace conformance

#endif  // PARLON_API_TESTS_CONFORMANCE_HEX_BYTES_H_
