// util::StatusOr<T>: a value of type T, or the failure that prevented it.
#ifndef UTIL_TASK_STATUSOR_H_
#define UTIL_TASK_STATUSOR_H_

#include <new>
#include <type_traits>
#include <utility>

#include "util/task/status.h"

namespace util {
namespace internal_statusor {

// Writes the ERROR record about an OK status given to StatusOr and returns
// the INTERNAL status that the StatusOr holds instead.
Status HandleInvalidStatusCtorArg();

// Writes the FATAL record about taking the value of a failed StatusOr and
// ends the process.
[[noreturn]] void Crash(const Status& status);

}  // namespace internal_statusor

// Holds a T exactly when its status is OK. Take the value only after
// checking ok(), or where a failure cannot happen by construction: taking
// the value of a failure ends the process.
template <typename T>
class StatusOr {
  static_assert(!std::is_reference_v<T>, "StatusOr holds values");
  static_assert(!std::is_same_v<std::decay_t<T>, Status>,
                "StatusOr<Status> is meaningless");

 public:
  // A failure. An OK `status` is a programming error: it is logged and
  // INTERNAL is held instead.
  StatusOr(const Status& status) : status_(status) { CheckNotOk(); }  // NOLINT
  StatusOr(Status&& status) : status_(std::move(status)) {            // NOLINT
    CheckNotOk();
  }
  // An OK result holding `value`.
  StatusOr(const T& value) { Construct(value); }        // NOLINT
  StatusOr(T&& value) { Construct(std::move(value)); }  // NOLINT
  // An OK result holding a T built from `value`, for values of another
  // type that convert to T ("text" for a std::string, a derived pointer).
  template <typename U, typename = std::enable_if_t<
                            std::is_constructible_v<T, U&&> &&
                            !std::is_same_v<std::decay_t<U>, T> &&
                            !std::is_same_v<std::decay_t<U>, StatusOr> &&
                            !std::is_convertible_v<U&&, const Status&>>>
  StatusOr(U&& value) {  // NOLINT
    Construct(std::forward<U>(value));
  }

  StatusOr(const StatusOr& other) : status_(other.status_) {
    if (other.ok()) Construct(other.value_);
  }
  // The source is left INTERNAL without a value, like a moved-from Status.
  StatusOr(StatusOr&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
      : status_(std::move(other.status_)) {
    if (ok()) {
      Construct(std::move(other.value_));
      other.value_.~T();
    }
  }
  StatusOr& operator=(const StatusOr& other) {
    if (this != &other) {
      if (other.ok()) {
        Assign(other.value_);
      } else {
        Clear();
        status_ = other.status_;
      }
    }
    return *this;
  }
  StatusOr& operator=(StatusOr&& other) noexcept(
      std::is_nothrow_move_assignable_v<T>&&
          std::is_nothrow_move_constructible_v<T>) {
    if (this != &other) {
      if (other.ok()) {
        Assign(std::move(other.value_));
        other.value_.~T();
        other.status_ = Status(error::INTERNAL, std::string());
      } else {
        Clear();
        status_ = std::move(other.status_);
      }
    }
    return *this;
  }
  ~StatusOr() { Clear(); }

  bool ok() const { return status_.ok(); }
  // OK, or the failure.
  const Status& status() const { return status_; }

  // The value; ends the process when this is a failure.
  const T& value() const& {
    EnsureOk();
    return value_;
  }
  T& value() & {
    EnsureOk();
    return value_;
  }
  T&& value() && {
    EnsureOk();
    return std::move(value_);
  }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

 private:
  template <typename U>
  void Construct(U&& value) {
    new (&value_) T(std::forward<U>(value));
  }
  template <typename U>
  void Assign(U&& value) {
    if (ok()) {
      value_ = std::forward<U>(value);
    } else {
      Construct(std::forward<U>(value));
      status_ = Status();
    }
  }
  void Clear() {
    if (ok()) value_.~T();
  }
  void CheckNotOk() {
    if (status_.ok()) status_ = internal_statusor::HandleInvalidStatusCtorArg();
  }
  void EnsureOk() const {
    if (!ok()) internal_statusor::Crash(status_);
  }

  Status status_;
  union {
    T value_;
  };
};

}  // namespace util

#endif  // UTIL_TASK_STATUSOR_H_
