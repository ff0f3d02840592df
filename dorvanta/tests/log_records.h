// The factory program's log records, captured while an object of this class
// lives (every priority, from any thread), for checks on the exact texts;
// the stderr logger comes back when it goes.
#pragma once

#include <android/log.h>

#include <mutex>
#include <string>
#include <vector>

class LogRecords {
 public:
  LogRecords() {
    {
      // Not held while the logger changes: liblog takes its own lock
      // around every record, and capture() takes this one inside it.
      std::lock_guard<std::mutex> lock(mutex());
      lines().clear();
    }
    old_priority_ = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(capture);
  }
  ~LogRecords() {
    __android_log_set_logger(__android_log_stderr_logger);
    __android_log_set_minimum_priority(old_priority_);
  }
  LogRecords(const LogRecords&) = delete;
  LogRecords& operator=(const LogRecords&) = delete;

  // The records that hold `text`.
  size_t count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex());
    size_t n = 0;
    for (const std::string& l : lines()) n += l.find(text) != std::string::npos;
    return n;
  }
  // True when a record holds `text`.
  bool has(const std::string& text) const { return count(text) > 0; }
  // Every record, one a line.
  std::string all() const {
    std::lock_guard<std::mutex> lock(mutex());
    std::string text;
    for (const std::string& line : lines()) text += line;
    return text;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> v;
    return v;
  }
  static void capture(const struct __android_logger_data*, const char* msg) {
    std::lock_guard<std::mutex> lock(mutex());
    lines().push_back(msg);
  }
  int old_priority_;
};
