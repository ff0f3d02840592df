// Test helpers that observe what liblog receives.
#ifndef BASE_TESTS_LOG_CAPTURE_H_
#define BASE_TESTS_LOG_CAPTURE_H_

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace base_logging_test {

// One record as liblog handed it to the installed logger.
struct CapturedRecord {
  int priority;
  std::string tag;
  std::string message;
};

// While alive, every record written through liblog (all priorities) is
// kept instead of going to liblog's default logger. One at a time.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The records received so far, oldest first.
  std::vector<CapturedRecord> records() const;

 private:
  int saved_min_priority_;
};

// For death tests: makes liblog write every record it receives to file
// descriptor 2 as "[liblog <priority> <tag>] <message>", so the parent can
// match what the dying child logged, in order.
void EchoLogRecordsToStderr();

// Matches a text that holds every text, in the given order.
testing::Matcher<const std::string&> HasTextsInOrder(
    std::vector<std::string> texts);

}  // namespace base_logging_test

#endif  // BASE_TESTS_LOG_CAPTURE_H_
