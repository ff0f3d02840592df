// Requests as the engineering daemon sends them, run through the
// dispatcher, and the reply they get.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "command_table.h"

// The header (start 1, length, type, command) and the data.
inline std::string request(int cmd, const std::string& data, int type = 0x38,
                           int length = -1) {
  int len = length >= 0 ? length : 8 + (int)data.size();
  std::string r = {
      1, 0, 0, 0, (char)(len & 0xff), (char)(len >> 8), (char)type, (char)cmd};
  return r + data;
}

struct Reply {
  int count;
  std::string bytes;
};

inline Reply dispatch(std::string req) {
  std::vector<unsigned char> rx(req.begin(), req.end());
  rx.resize(TEST_REQ_MAX);
  unsigned char rsp[TEST_RSP_CAPACITY];
  memset(rsp, 0xee, sizeof rsp);
  int n = test_DoTest(rx.data(), (int)req.size(), rsp, TEST_RSP_CAPACITY);
  return {n, n > 0 ? std::string((char*)rsp, (size_t)n) : std::string()};
}
