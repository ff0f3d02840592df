// Finds product code that hands an absolute path straight to a file call
// instead of mapping it with phone_path(): a string literal starting with "/"
// as a path argument of open, fopen, opendir, stat, mkdir, unlink, dlopen and
// their relatives, also through a #define or constant of the same file.
#pragma once

#include <set>
#include <string>
#include <vector>

struct PathLiteralHit {
  int line;          // 1-based
  std::string text;  // the offending call
};

// Scans one source text (comments are ignored).
std::vector<PathLiteralHit> scan_path_literals(const std::string& source);

// The source with its comments blanked out; string literals, line breaks and
// positions are kept.
std::string strip_comments(const std::string& source);

// The 1-based line of position `pos` of `code`.
int source_line_of(const std::string& code, size_t pos);

// C and C++ sources and headers under `top`, but for the top-level folders
// in `skipped_top` and the build folders, and every folder named in
// `skipped_any`.
std::vector<std::string> source_files(const std::string& top,
                                      const std::set<std::string>& skipped_top,
                                      const std::set<std::string>& skipped_any);

// The product source files under `top`: C and C++ sources and headers outside
// platform/, sim/, build folders and every tests/, testing/ or bench/ folder.
std::vector<std::string> product_sources(const std::string& top);
