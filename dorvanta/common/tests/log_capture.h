// Captures the Android log records of this process while the object lives
// (every priority), for tests that check what was logged.
#pragma once

#include <android/log.h>

#include <mutex>
#include <string>
#include <vector>

class LogCapture {
 public:
  LogCapture() {
    {
      std::lock_guard<std::mutex> lock(mutex());
      records().clear();
    }
    // Outside our lock: the log library takes its own around loggers.
    old_priority_ = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(&LogCapture::on_record);
  }
  ~LogCapture() {
    __android_log_set_logger(__android_log_stderr_logger);
    __android_log_set_minimum_priority(old_priority_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex());
    return records();
  }
  // The number of records that contain `text`.
  size_t count(const std::string& text) const {
    size_t n = 0;
    for (const std::string& l : lines()) n += l.find(text) != std::string::npos;
    return n;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& records() {
    static std::vector<std::string> r;
    return r;
  }
  static void on_record(const struct __android_logger_data*, const char* msg) {
    std::lock_guard<std::mutex> lock(mutex());
    records().push_back(msg);
  }
  int old_priority_;
};
