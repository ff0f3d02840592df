// The simulated phone's journal as lines, for checks on what was recorded.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "scratch_root.h"

inline std::vector<std::string> journal_lines(const ScratchRoot& root) {
  std::vector<std::string> lines;
  std::stringstream in(root.read("/host/journal"));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}
