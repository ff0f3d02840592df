// Captures the program's log records (every priority) while it lives, so
// a test can assert on the exact texts and wait for one to appear.
#pragma once

#include <android/log.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class LogSink {
 public:
  // The log's own lock is never taken while holding ours (the logger runs
  // under the log's lock and takes ours).
  LogSink() {
    clear();
    old_priority_ = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(capture);
  }
  ~LogSink() {
    __android_log_set_logger(__android_log_stderr_logger);
    __android_log_set_minimum_priority(old_priority_);
  }
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  // Every record so far as "TAG: message".
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex());
    return lines_locked();
  }
  // Records that hold `text`.
  int count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex());
    return count_locked(text);
  }
  bool has(const std::string& text) const { return count(text) > 0; }
  // Waits until `n` records hold `text`; false after `timeout_ms`.
  bool wait_for(const std::string& text, int n = 1,
                int timeout_ms = 10000) const {
    std::unique_lock<std::mutex> lock(mutex());
    return cv().wait_for(lock, std::chrono::milliseconds(timeout_ms),
                         [&] { return count_locked(text) >= n; });
  }
  // Waits until records holding any of `texts` number `n` together.
  bool wait_for_total(const std::vector<std::string>& texts, int n,
                      int timeout_ms = 10000) const {
    std::unique_lock<std::mutex> lock(mutex());
    return cv().wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      int total = 0;
      for (const std::string& t : texts) total += count_locked(t);
      return total >= n;
    });
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex());
    lines_locked().clear();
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
  static std::vector<std::string>& lines_locked() {
    static std::vector<std::string> l;
    return l;
  }
  static int count_locked(const std::string& text) {
    int n = 0;
    for (const std::string& l : lines_locked())
      if (l.find(text) != std::string::npos) n++;
    return n;
  }
  static void capture(const struct __android_logger_data* data,
                      const char* msg) {
    {
      std::lock_guard<std::mutex> lock(mutex());
      lines_locked().push_back(std::string(data->tag ? data->tag : "") + ": " +
                               msg);
    }
    cv().notify_all();
  }

  int old_priority_;
};
