// Driving one command through the dispatcher with its data bytes, and the
// test's own sleeper and key presses for the commands that wait.
#pragma once

#include <string.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "command_table.h"
#include "common/key_queue.h"
#include "wait_watch.h"

struct CmdReply {
  int count;
  std::vector<int> bytes;
};

// Sends command `cmd` with `data` (its length is the request's data
// length unless `data_len` says otherwise).
inline CmdReply run_cmd(int cmd, const std::vector<int>& data,
                        int data_len = -1) {
  unsigned char req[TEST_REQ_MAX] = {};
  int len = data_len >= 0 ? data_len : (int)data.size();
  int total = 8 + len;
  unsigned char head[8] = {1,
                           0,
                           0,
                           0,
                           (unsigned char)total,
                           (unsigned char)(total >> 8),
                           0x38,
                           (unsigned char)cmd};
  memcpy(req, head, 8);
  for (size_t i = 0; i < data.size() && 8 + i < sizeof req; i++)
    req[8 + i] = (unsigned char)data[i];
  static unsigned char rsp[TEST_RSP_CAPACITY];
  memset(rsp, 0xee, sizeof rsp);
  int n = test_DoTest(req, total, rsp, TEST_RSP_CAPACITY);
  CmdReply r{n, {}};
  for (int i = 0; i < n; i++) r.bytes.push_back(rsp[i]);
  return r;
}

// Presses `keys` one by one, each once the program has started its next
// key wait (at most 10 s each).
class KeyPresser {
 public:
  void press(std::vector<int> keys) {
    unsigned long from = watch_.now();
    done_ = std::async(std::launch::async, [this, keys, from] {
      unsigned long seq = from;
      for (int key : keys) {
        if (!watch_.until(++seq)) return;
        key_queue_push(key);
      }
    });
  }
  void wait() {
    if (done_.valid()) done_.wait();
  }
  ~KeyPresser() { wait(); }

 private:
  WaitWatch watch_;
  std::future<void> done_;
};

// Copies a built file to a host path.
inline bool copy_file(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in.good() && out.good();
}
