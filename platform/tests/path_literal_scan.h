// Finds product code that hands an absolute path straight to a file call
// instead of mapping it with phone_path(): a string literal starting with "/"
// as a path argument of open, fopen, opendir, stat, mkdir, unlink, dlopen and
// their relatives, also through a #define or constant of the same file.
#pragma once

#include <string>
#include <vector>

struct PathLiteralHit {
  int line;          // 1-based
  std::string text;  // the offending call
};

// Scans one source text (comments are ignored).
std::vector<PathLiteralHit> scan_path_literals(const std::string& source);

// The product source files under `top`: C and C++ sources and headers outside
// platform/, sim/, build folders and every tests/, testing/ or bench/ folder.
std::vector<std::string> product_sources(const std::string& top);
