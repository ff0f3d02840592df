// Runs the program's connection loop on a thread of the test, with the
// waits a test chooses, and stops it again (with a watchdog: a loop that
// does not stop fails the test instead of hanging it).
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "daemon_link.h"

struct LinkWaits {
  long request_poll_ms = 5000;
  long count_write_ms = 1000;
  long payload_write_ms = 1000;
  long retry_ms = 20;
};

class LinkRunner {
 public:
  explicit LinkRunner(const LinkWaits& waits = LinkWaits()) {
    if (pipe2(stop_, O_CLOEXEC) != 0) abort();
    daemon_link_config_init(&config_);
    config_.request_poll_ms = waits.request_poll_ms;
    config_.count_write_ms = waits.count_write_ms;
    config_.payload_write_ms = waits.payload_write_ms;
    config_.retry_ms = waits.retry_ms;
    config_.stop_fd = stop_[0];
    done_ = std::async(std::launch::async,
                       [this] { return daemon_link_run(&config_); });
  }
  ~LinkRunner() {
    if (write(stop_[1], "x", 1) != 1) abort();
    if (done_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the connection loop did not stop";
      fprintf(stderr, "the connection loop did not stop\n");
      abort();
    }
    EXPECT_EQ(done_.get(), 0);
    close(stop_[0]);
    close(stop_[1]);
  }
  LinkRunner(const LinkRunner&) = delete;
  LinkRunner& operator=(const LinkRunner&) = delete;

 private:
  int stop_[2];
  daemon_link_config config_;
  std::future<int> done_;
};
