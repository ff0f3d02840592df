// Severities of the engine's log records.
#ifndef BASE_LOG_SEVERITY_H_
#define BASE_LOG_SEVERITY_H_

namespace base_logging {

// A record's severity. Values outside INFO..FATAL are written like INFO.
enum LogSeverity : int {
  INFO = 0,
  WARNING = 1,
  ERROR = 2,
  FATAL = 3,
};

// Debug-fatal records are written at ERROR and do not end the process.
constexpr LogSeverity DFATAL = ERROR;

// The verbose level of this library. It is never raised, so records written
// only at a verbose level of 1 or more (VLOG) are never created.
constexpr int FLAGS_v = 0;

}  // namespace base_logging

#endif  // BASE_LOG_SEVERITY_H_
