/*
 * Swaps liblog's process-wide logger for one of two functions: one appends records to a shared
 * vector, the other prints them on descriptor 2. The logger callback has no argument for user
 * data, so the vector is a global guarded by a mutex.
 */
#include "base/tests/log_capture.h"

#include <android/log.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace base_logging_test {
namespace {

std::mutex g_mutex;
std::vector<CapturedRecord>* g_records = nullptr;  // guarded by g_mutex

void CapturingLogger(const struct __android_logger_data* data,
                     const char* message) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Null outside the lifetime of a capture; a late record is then dropped.
  if (g_records == nullptr) return;
  g_records->push_back(
      {data->priority, data->tag ? data->tag : "", message ? message : ""});
}

void EchoingLogger(const struct __android_logger_data* data,
                   const char* message) {
  char line[1024];
  int n = std::snprintf(line, sizeof line, "[liblog %d %s] %s", data->priority,
                        data->tag ? data->tag : "", message ? message : "");
  if (n < 0) return;
  // snprintf returns the full length even when it cuts: a 2000-character line is written as its
  // first 1023.
  size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n)
                                                    : sizeof line - 1;
  // Bypasses stdio buffering, so the record is out before the process aborts.
  ssize_t ignored = write(2, line, len);
  (void)ignored;
}

}  // namespace

LogCapture::LogCapture() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_records = new std::vector<CapturedRecord>;
  }
  saved_min_priority_ = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  // Installed last, when the vector is ready to receive records.
  __android_log_set_logger(CapturingLogger);
}

LogCapture::~LogCapture() {
  // The logger is replaced before the vector is deleted.
  __android_log_set_logger(__android_log_stderr_logger);
  __android_log_set_minimum_priority(saved_min_priority_);
  std::lock_guard<std::mutex> lock(g_mutex);
  delete g_records;
  g_records = nullptr;
}

std::vector<CapturedRecord> LogCapture::records() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return *g_records;
}

void EchoLogRecordsToStderr() {
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  __android_log_set_logger(EchoingLogger);
}

testing::Matcher<const std::string&> HasTextsInOrder(
    std::vector<std::string> texts) {
  return testing::Truly([texts](const std::string& out) {
    size_t at = 0;
    for (const std::string& t : texts) {
      at = out.find(t, at);
      if (at == std::string::npos) return false;
      // Searching resumes behind the match, so a text listed twice must occur twice.
      at += t.size();
    }
    return true;
  });
}

}  // namespace base_logging_test
