// util::Status: the outcome of a fallible engine operation, one machine
// word that is cheap to copy and return.
//
// The word is 0 for OK; an even word is an error of the generic space
// without a message (the code times 2); an odd word is the address of a
// shared, reference-counted Status::Rep plus 1. Only statuses that carry a
// message, or belong to another error space, allocate, once; copies share
// the record.
#ifndef UTIL_TASK_STATUS_H_
#define UTIL_TASK_STATUS_H_

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>

#include "util/task/codes.h"

namespace util {

class Status;

// Describes one family of error codes.
class ErrorSpace {
 public:
  virtual ~ErrorSpace() = default;
  // The space's name, used as the prefix of Status::ToString.
  virtual const std::string& SpaceName() const = 0;
  // The text of `code` in this space.
  virtual std::string String(int code) const = 0;
  // The canonical code of `status`, which belongs to this space.
  virtual error::Code CanonicalCode(const Status& status) const = 0;
};

// The space of the canonical codes, named "generic"; the only one in the
// engine.
class GenericErrorSpace final : public ErrorSpace {
 public:
  // The single instance; it lives for the whole process.
  static const GenericErrorSpace* Get();

  const std::string& SpaceName() const override { return name_; }
  // "OK" for 0, the lower-case name of another valid code
  // ("invalid_argument"), the decimal number of an invalid one ("17").
  std::string String(int code) const override;
  // The status's code when it is of this space and valid, else UNKNOWN.
  error::Code CanonicalCode(const Status& status) const override;

 private:
  GenericErrorSpace() : name_("generic") {}
  const std::string name_;
};

class Status {
 public:
  // The shared record of a status with a message or of another space.
  struct Rep {
    std::atomic<uint32_t> ref;  // 1 when created; freed when it drops to 0
    int32_t code;
    const ErrorSpace* space;
    std::string message;
    void* payload;           // never set in this system
    int32_t canonical_code;  // 0: derived from the code
  };

  // OK.
  Status() noexcept : word_(0) {}
  // Code 0 gives OK (the message is dropped); otherwise an error of the
  // generic space.
  Status(error::Code code, const std::string& message);
  // Code 0 gives OK; otherwise an error of `space` (never null).
  Status(const ErrorSpace* space, int code, const std::string& message);

  // Copies share the record.
  Status(const Status& other) noexcept;
  Status& operator=(const Status& other) noexcept;
  // The source is left INTERNAL without message.
  Status(Status&& other) noexcept;
  Status& operator=(Status&& other) noexcept;
  ~Status();

  bool ok() const { return word_ == 0; }
  // The code in the status's own space (0 for OK).
  int error_code() const;
  // The message; the shared empty string when there is none.
  const std::string& error_message() const;
  // The status's space; the generic one for OK and inline errors.
  const ErrorSpace* error_space() const;

  // The canonical code as stored or derived, possibly no valid code.
  int RawCanonicalCode() const;
  // RawCanonicalCode, or UNKNOWN when that is no valid code.
  error::Code CanonicalCode() const;

  // "OK", or "<space>::<code text>: <message>", e.g.
  // "generic::invalid_argument: bad key". Without a message it ends in ": ".
  std::string ToString() const;

  // The one empty string shared by every status without message; created
  // on first use, thread-safely, and never freed.
  static const std::string& EmptyString();

 private:
  friend class StatusTestPeer;

  static constexpr uintptr_t kOkWord = 0;
  static constexpr uintptr_t kMovedFromWord =
      static_cast<uintptr_t>(error::INTERNAL) * 2;

  // The word of an inline error, or 0 when `code` does not fit the word
  // (never on 64-bit; possible on a 32-bit word for huge codes).
  static uintptr_t InlineWord(int code);
  static uintptr_t NewRep(const ErrorSpace* space, int code,
                          const std::string& message);
  static bool IsRep(uintptr_t word) { return (word & 1) != 0; }
  static Rep* ToRep(uintptr_t word) { return reinterpret_cast<Rep*>(word - 1); }
  static void Ref(uintptr_t word);
  static void Unref(uintptr_t word);

  uintptr_t word_;
};

// Writes status.ToString().
std::ostream& operator<<(std::ostream& os, const Status& status);

// Errors of the generic space with one code and `message`.
Status InvalidArgumentError(const std::string& message);
Status NotFoundError(const std::string& message);
Status OutOfRangeError(const std::string& message);
Status UnimplementedError(const std::string& message);
Status InternalError(const std::string& message);
Status UnknownError(const std::string& message);

// Tests of status.CanonicalCode().
bool IsCancelled(const Status& status);
bool IsInvalidArgument(const Status& status);
bool IsFailedPrecondition(const Status& status);
bool IsAborted(const Status& status);

}  // namespace util

#endif  // UTIL_TASK_STATUS_H_
