// util::StatusBuilder and the propagation macros built on it.
#ifndef UTIL_TASK_STATUS_BUILDER_H_
#define UTIL_TASK_STATUS_BUILDER_H_

#include <utility>

#include "util/task/status.h"

namespace util {

// Wraps a failed status with the source place where it was passed on.
// Converting it back yields the very same status (same code, message and
// record) and writes nothing.
class StatusBuilder {
 public:
  StatusBuilder(const Status& status, const char* file, int line)
      : status_(status), file_(file), line_(line) {}
  StatusBuilder(Status&& status, const char* file, int line)
      : status_(std::move(status)), file_(file), line_(line) {}

  operator Status() const& { return status_; }  // NOLINT: implicit by design
  operator Status() && { return std::move(status_); }  // NOLINT

  const char* file() const { return file_; }
  int line() const { return line_; }

 private:
  Status status_;
  const char* file_;
  int line_;
};

}  // namespace util

#define UTIL_STATUS_MACROS_CONCAT_INNER(x, y) x##y
#define UTIL_STATUS_MACROS_CONCAT(x, y) UTIL_STATUS_MACROS_CONCAT_INNER(x, y)

// RETURN_IF_ERROR(expr): returns the status of `expr` from the enclosing
// function (returning Status or StatusOr<T>) when it is not OK.
#define RETURN_IF_ERROR(expr)                                                  \
  do {                                                                         \
    ::util::Status _util_status = (expr);                                      \
    if (!_util_status.ok()) {                                                  \
      return ::util::Status(                                                   \
          ::util::StatusBuilder(std::move(_util_status), __FILE__, __LINE__)); \
    }                                                                          \
  } while (0)

// ASSIGN_OR_RETURN(lhs, expr): `expr` gives a StatusOr; on failure returns
// its status from the enclosing function, else moves its value into `lhs`
// (which may be a declaration: ASSIGN_OR_RETURN(auto x, F())).
#define ASSIGN_OR_RETURN(lhs, expr)         \
  UTIL_STATUS_MACROS_ASSIGN_OR_RETURN_IMPL( \
      UTIL_STATUS_MACROS_CONCAT(_util_statusor_, __LINE__), lhs, expr)

#define UTIL_STATUS_MACROS_ASSIGN_OR_RETURN_IMPL(statusor, lhs, expr)  \
  auto statusor = (expr);                                              \
  if (!statusor.ok()) {                                                \
    return ::util::Status(                                             \
        ::util::StatusBuilder(statusor.status(), __FILE__, __LINE__)); \
  }                                                                    \
  lhs = std::move(statusor).value()

#endif  // UTIL_TASK_STATUS_BUILDER_H_
