// The engine's log records and CHECKs.
//
// A record is built by streaming values into LOG(severity) and is written
// at the end of that statement: to the Android log under the tag "native"
// as "<file base name>:<line> <text>\n", and to standard error as
// "native : <same line>". A FATAL record, and every failed CHECK, then
// writes "terminating.\n" to the Android log and ends the process.
#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

#include "base/check_op.h"
#include "base/log_severity.h"

namespace base_logging {

// The Android log tag of every engine record.
extern const char kLoggingTag[];

// One log record. Create it as a temporary (through the macros below): it
// is written when it is destroyed. Logging never changes errno.
class LogMessage {
 public:
  // A record of `severity` for source `file` (any path; only the part after
  // the last "/" is written) and `line`. `file` must outlive the record.
  LogMessage(const char* file, int line, LogSeverity severity);
  // The FATAL record of a failed comparison CHECK: its text starts with
  // "Check failed: ", the failure text and a blank. Takes ownership of
  // `result.str_`, which must not be null.
  LogMessage(const char* file, int line, const CheckOpString& result);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  // Writes the record; aborts for FATAL, else restores errno.
  ~LogMessage();

  // Sets the verbose level that picks the Android priority of an INFO
  // record (negative levels count as 0). Returns this record.
  LogMessage& SetVerbose(int level);

  // The stream that appends to the record's text.
  std::ostream& stream() { return stream_; }

 protected:
  // Formats the record and writes it to both outputs.
  void Flush();

 private:
  // Appends every character written through the stream to the text.
  class TextBuffer : public std::streambuf {
   public:
    explicit TextBuffer(std::string* text) : text_(text) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

   private:
    std::string* text_;
  };

  void OutputToLog(const std::string& line) const;
  int AndroidPriority() const;

  const int saved_errno_;
  const char* const file_;
  const char* const base_name_;
  const int line_;
  std::string text_;
  TextBuffer buffer_;
  std::ostream stream_;
  const LogSeverity severity_;
  int verbose_level_ = -1;
};

// A FATAL record: writing it ends the process.
class LogMessageFatal : public LogMessage {
 public:
  LogMessageFatal(const char* file, int line);
  // See LogMessage(file, line, CheckOpString).
  LogMessageFatal(const char* file, int line, const CheckOpString& result);
  [[noreturn]] ~LogMessageFatal();
};

// Turns a streaming expression into void, so that the conditional macros
// below can be written as one expression (no dangling else).
struct LogMessageVoidify {
  void operator&(std::ostream&) {}
};

// Returns `t` unchanged; when it is null, writes the FATAL record
// "Check failed: <exprtext> " and ends the process.
template <typename T>
T AbslDieIfNull(const char* file, int line, const char* exprtext, T&& t) {
  if (t == nullptr) {
    LogMessageFatal(file, line, CheckOpString(new std::string(exprtext)));
  }
  return std::forward<T>(t);
}

}  // namespace base_logging

#define BASE_LOGGING_RECORD_INFO \
  ::base_logging::LogMessage(__FILE__, __LINE__, ::base_logging::INFO)
#define BASE_LOGGING_RECORD_WARNING \
  ::base_logging::LogMessage(__FILE__, __LINE__, ::base_logging::WARNING)
#define BASE_LOGGING_RECORD_ERROR \
  ::base_logging::LogMessage(__FILE__, __LINE__, ::base_logging::ERROR)
#define BASE_LOGGING_RECORD_DFATAL \
  ::base_logging::LogMessage(__FILE__, __LINE__, ::base_logging::DFATAL)
#define BASE_LOGGING_RECORD_FATAL \
  ::base_logging::LogMessageFatal(__FILE__, __LINE__)

// LOG(INFO|WARNING|ERROR|DFATAL|FATAL) << values...;
#define LOG(severity) BASE_LOGGING_RECORD_##severity.stream()

// LOG_IF(severity, condition): the record is built only when `condition`.
#define LOG_IF(severity, condition) \
  !(condition) ? (void)0 : ::base_logging::LogMessageVoidify() & LOG(severity)

#define VLOG_IS_ON(level) ((level) <= ::base_logging::FLAGS_v)

// VLOG(level): an INFO record written only when VLOG_IS_ON(level).
#define VLOG(level)                                                         \
  !VLOG_IS_ON(level) ? (void)0                                              \
                     : ::base_logging::LogMessageVoidify() &                \
                           ::base_logging::LogMessage(__FILE__, __LINE__,   \
                                                      ::base_logging::INFO) \
                               .SetVerbose(level)                           \
                               .stream()

// CHECK(condition) << explanation...; ends the process with
// "Check failed: <condition> <explanation>" when `condition` is false.
// A condition that holds builds nothing.
#define CHECK(condition)                                                 \
  (condition)                                                            \
      ? (void)0                                                          \
      : ::base_logging::LogMessageVoidify() &                            \
            ::base_logging::LogMessageFatal(__FILE__, __LINE__).stream() \
                << "Check failed: " #condition " "

// CHECK_LT(a, b) and relatives: end the process with
// "Check failed: a < b (<a> vs. <b>) " when the comparison fails. Each
// argument is evaluated once; a comparison that holds allocates nothing.
#define BASE_LOGGING_CHECK_OP(name, op, val1, val2)                       \
  while (::base_logging::CheckOpString _check_op_result =                 \
             ::base_logging::Check_##name##Impl((val1), (val2),           \
                                                #val1 " " #op " " #val2)) \
  ::base_logging::LogMessageFatal(__FILE__, __LINE__, _check_op_result).stream()

#define CHECK_EQ(val1, val2) BASE_LOGGING_CHECK_OP(EQ, ==, val1, val2)
#define CHECK_NE(val1, val2) BASE_LOGGING_CHECK_OP(NE, !=, val1, val2)
#define CHECK_LT(val1, val2) BASE_LOGGING_CHECK_OP(LT, <, val1, val2)
#define CHECK_LE(val1, val2) BASE_LOGGING_CHECK_OP(LE, <=, val1, val2)
#define CHECK_GT(val1, val2) BASE_LOGGING_CHECK_OP(GT, >, val1, val2)
#define CHECK_GE(val1, val2) BASE_LOGGING_CHECK_OP(GE, >=, val1, val2)

// CHECK_NOTNULL(p): `p` itself, or the FATAL record
// "Check failed: 'p' Must be non-null " when it is null.
#define CHECK_NOTNULL(val)                          \
  ::base_logging::AbslDieIfNull(__FILE__, __LINE__, \
                                "'" #val "' Must be non-null", (val))

#endif  // BASE_LOGGING_H_
