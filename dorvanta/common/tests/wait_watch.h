// Watching ui_wait_key start its waits, so a test knows when the screen is
// settled and the UI is ready for the next input, without sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/key_queue.h"

class WaitWatch {
 public:
  WaitWatch() { ui_set_key_wait_observer(&WaitWatch::on_wait); }
  ~WaitWatch() { ui_set_key_wait_observer(nullptr); }

  // The number of waits started so far.
  unsigned long now() { return ui_key_wait_count(); }

  // True once wait number `seq` has started (within `limit`).
  bool until(unsigned long seq,
             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex());
    return cv().wait_for(lock, limit, [&] { return last() >= seq; });
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& cv() {
    static std::condition_variable c;
    return c;
  }
  static unsigned long& last() {
    static unsigned long seq;
    return seq;
  }
  static void on_wait(unsigned long seq) {
    std::lock_guard<std::mutex> lock(mutex());
    last() = seq;
    cv().notify_all();
  }
};
