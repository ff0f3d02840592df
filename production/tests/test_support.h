// Helpers shared by the in-process tests of the trusted application: byte
// builders, a captured log, and a reset of every seam.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "prod_alloc.h"
#include "prod_log.h"
#include "trusty/devices_memory.h"
#include "trusty/ipc_script.h"

typedef std::vector<uint8_t> bytes;

// Little-endian words, then optional raw bytes.
inline bytes words(std::initializer_list<int64_t> ws, const bytes& tail = {}) {
  bytes out;
  for (int64_t w : ws)
    for (int i = 0; i < 4; i++)
      out.push_back((uint8_t)((uint64_t)w >> (8 * i)));
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

inline bytes text_bytes(const std::string& s) {
  return bytes(s.begin(), s.end());
}

inline bytes concat(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::vector<std::string>& captured_log() {
  static std::vector<std::string> lines;
  return lines;
}

inline void capture_line(const char* line) {
  captured_log().push_back(line);
}

// True when any captured line holds `needle`.
inline bool log_contains(const std::string& needle) {
  for (const std::string& l : captured_log())
    if (l.find(needle) != std::string::npos) return true;
  return false;
}

// Every seam back to its default, with the log captured.
inline void reset_all() {
  ipc_script::reset();
  tdev_memory_reset();
  prod_alloc_fail_nth(0);
  captured_log().clear();
  prod_log_set_sink(capture_line);
}
