// The host's record of sysfs node writes ("<root>/host/node-writes"), read
// back as records for checks on what a program wrote, in order.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "platform/node_write.h"
#include "scratch_root.h"

struct node_write_record {
  long long ms;      // monotonic clock
  std::string node;  // phone path
  std::string text;  // as recorded: a newline is "\n"
};

inline std::vector<node_write_record> node_write_records(
    const ScratchRoot& root) {
  std::vector<node_write_record> out;
  std::stringstream in(root.read(PHONE_NODE_WRITES));
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream words(line);
    node_write_record r;
    words >> r.ms >> r.node;
    std::getline(words, r.text);
    if (!r.text.empty() && r.text[0] == ' ') r.text.erase(0, 1);
    out.push_back(r);
  }
  return out;
}
