// A simulated secure world for end-to-end tests: a scratch phone root with
// the device files, the fake peers and production as child processes, and
// this test process as a normal-world client. Every wait is bounded; the
// fixture ends exactly the processes it started, by their ids.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "trusty/ipc.h"

struct answer_t {
  long rc;  // length of the answer, or the client's error
  uint32_t word;
  int32_t status;
  std::vector<uint8_t> data;
};

class SecureWorld : public ::testing::Test {
 public:
  std::string root;
  std::map<std::string, pid_t> children;

  void SetUp() override;
  void TearDown() override;

  // Starts build/bin/NAME with PHONE_ROOT set; output to
  // host/secure-world/NAME.log. Each pair of `fds` gives the child the
  // first descriptor under the number of the second.
  void spawn(const std::string& name,
             const std::vector<std::pair<int, int>>& fds = {});
  // Ends child NAME (SIGTERM, then SIGKILL after 5 s) and reaps it.
  void stop(const std::string& name);
  // True once PORT listens (within `timeout_ms`).
  bool port_up(const char* port, uint32_t timeout_ms = 10000);
  // The fakes, then production, each waited for.
  void start_all();

  answer_t call(uint32_t cmd, const std::vector<uint8_t>& payload = {});
  void write_file(const std::string& rel, const std::string& content);
  std::string read_file(const std::string& rel);
};
