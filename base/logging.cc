/*
 * Collects streamed values in a string and delivers them as one line when the record is destroyed.
 * The stream writes through a small unbuffered adapter into that string; the destructor formats
 * it, sends it to the Android log and then to stderr, and finally aborts or puts errno back. errno
 * is saved by the first member initialised, before the streaming and output that could change it.
 */
#include "base/logging.h"

#include <android/log.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace base_logging {

const char kLoggingTag[] = "native";

namespace {

const char* BaseName(const char* file) {
  const char* slash = std::strrchr(file, '/');
  return slash == nullptr ? file : slash + 1;
}

// printf "%s:%i %s\n"; the text is an argument, never the format.
std::string FormatLine(const char* base_name, int line,
                       const std::string& text) {
  static const char kFormat[] = "%s:%i %s\n";
  // This call only measures, so a text of any length fits: "a.cc", 1 and "x" give 9 characters.
  int size = std::snprintf(nullptr, 0, kFormat, base_name, line, text.c_str());
  if (size < 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  // The extra one is room for the terminator; with size() alone the final newline would be cut
  // off.
  std::snprintf(&out[0], out.size() + 1, kFormat, base_name, line,
                text.c_str());
  return out;
}

}  // namespace

LogMessage::TextBuffer::int_type LogMessage::TextBuffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    text_->push_back(traits_type::to_char_type(c));
  }
  // Returning eof would tell the stream that the write failed, so an eof argument is mapped to
  // another value.
  return traits_type::not_eof(c);
}

std::streamsize LogMessage::TextBuffer::xsputn(const char* s,
                                               std::streamsize n) {
  text_->append(s, static_cast<size_t>(n));
  return n;
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : saved_errno_(errno),
      file_(file),
      base_name_(BaseName(file)),
      line_(line),
      buffer_(&text_),
      stream_(&buffer_),
      severity_(severity) {}

LogMessage::LogMessage(const char* file, int line, const CheckOpString& result)
    : LogMessage(file, line, FATAL) {
  stream_ << "Check failed: " << *result.str_ << " ";
  // The text has been copied into the stream by now. The caller's result still holds the pointer,
  // which must not be read again.
  delete result.str_;
}

LogMessage::~LogMessage() {
  Flush();
  if (severity_ == FATAL) std::abort();
  errno = saved_errno_;
}

LogMessage& LogMessage::SetVerbose(int level) {
  verbose_level_ = level < 0 ? 0 : level;
  return *this;
}

void LogMessage::Flush() {
  stream_.flush();
  OutputToLog(FormatLine(base_name_, line_, text_));
}

int LogMessage::AndroidPriority() const {
  switch (severity_) {
    case WARNING:
      return ANDROID_LOG_WARN;
    case ERROR:
      return ANDROID_LOG_ERROR;
    case FATAL:
      return ANDROID_LOG_FATAL;
    default:
      break;
  }
  // INFO and unknown severities get here; the initial level of -1 falls through to INFO.
  if (verbose_level_ >= 2) return ANDROID_LOG_VERBOSE;
  if (verbose_level_ == 1) return ANDROID_LOG_DEBUG;
  return ANDROID_LOG_INFO;
}

// Results of both writes are ignored: a record that cannot be written has
// nobody left to report to.
void LogMessage::OutputToLog(const std::string& line) const {
  __android_log_write(AndroidPriority(), kLoggingTag, line.c_str());
  std::fprintf(stderr, "%s : %s", kLoggingTag, line.c_str());
  if (severity_ == FATAL) {
    __android_log_write(ANDROID_LOG_FATAL, kLoggingTag, "terminating.\n");
  }
}

LogMessageFatal::LogMessageFatal(const char* file, int line)
    : LogMessage(file, line, FATAL) {}

LogMessageFatal::LogMessageFatal(const char* file, int line,
                                 const CheckOpString& result)
    : LogMessage(file, line, result) {}

LogMessageFatal::~LogMessageFatal() {
  // Aborting here means the base destructor never runs, so the record is written once.
  Flush();
  std::abort();
}

}  // namespace base_logging
