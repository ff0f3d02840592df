// Hex text and bytes, for tests that write wire vectors or look for key
// bytes: "0a 01 61" <-> the bytes 0x0a 0x01 0x61.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace hex_text {

// Parses pairs of hex digits (either case), spaces ignored. Returns false,
// with `bytes` holding what came before, on any other character or an odd
// digit count.
bool parse(const std::string& hex, std::string* bytes);

// The bytes of `hex` as parse reads them; aborts the test program on a text
// parse refuses (a broken table row).
std::string bytes_of(const std::string& hex);

// Lower-case hex pairs with `separator` between them.
std::string of(const std::string& bytes, const char* separator = " ");
std::string of(const std::vector<uint8_t>& bytes, const char* separator = " ");

}  // namespace hex_text
