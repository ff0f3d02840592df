// A scratch phone root for one device or display test: the platform's
// scratch root with a "/dev" folder, and properties a test may rewrite.
#pragma once

#include "scratch_root.h"

#include <platform/phone_root.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>

class TempPhoneRoot : public ScratchRoot {
 public:
  TempPhoneRoot() { mkdirs("/dev"); }
  // Sets a property in the root's property file, replacing an earlier value
  // (read-only properties too: the test owns the phone).
  void set_property(const char* key, const char* value) const {
    std::string kept, prefix = std::string(key) + "=";
    std::string old = read("/host/properties");
    size_t at = 0;
    while (at < old.size()) {
      size_t end = old.find('\n', at);
      std::string line = old.substr(
          at, end == std::string::npos ? std::string::npos : end - at + 1);
      if (line.compare(0, prefix.size(), prefix) != 0) kept += line;
      at = end == std::string::npos ? old.size() : end + 1;
    }
    if (!kept.empty() && kept.back() != '\n') kept += '\n';
    write("/host/properties", kept + prefix + value + "\n");
  }
};
