/*
 * Implements a status held in one word, whose lowest bit tells an inline code from a pointer to a
 * counted record. Constructors pick the form, copies and destruction adjust the count through Ref
 * and Unref, which ignore inline words, and the accessors decode whichever form they find.
 * Canonical codes are derived on request, by the status's error space when it is not the generic
 * one, and the Is... tests build on them.
 */
#include "util/task/status.h"

#include <cctype>
#include <cstdio>

namespace util {

static_assert(alignof(Status::Rep) >= 2,
              "a Rep address must be even so that address + 1 is odd");

const GenericErrorSpace* GenericErrorSpace::Get() {
  // Never destroyed: statuses in static storage may outlive exit handlers.
  static const GenericErrorSpace* const space = new GenericErrorSpace();
  return space;
}

// Code 20 is valid but has no name of its own, so it reads "unknown", while the invalid 17 reads
// "17".
std::string GenericErrorSpace::String(int code) const {
  if (code == error::OK) return "OK";
  if (!error::Code_IsValid(code)) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", code);
    return number;
  }
  std::string text = error::CodeEnumToString(static_cast<error::Code>(code));
  for (char& c : text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

error::Code GenericErrorSpace::CanonicalCode(const Status& status) const {
  const int code = status.error_code();
  if (status.error_space() == this && error::Code_IsValid(code)) {
    return static_cast<error::Code>(code);
  }
  return error::UNKNOWN;
}

const std::string& Status::EmptyString() {
  static const std::string* const empty = new std::string();
  return *empty;
}

// Doubling keeps the lowest bit clear, which marks the word as inline: code 3 becomes 6. Returning
// kOkWord for a code that does not fit is unambiguous, because the constructor has already dealt
// with code 0.
uintptr_t Status::InlineWord(int code) {
  if (code > INTPTR_MAX / 2 || code < INTPTR_MIN / 2) return kOkWord;
  return static_cast<uintptr_t>(static_cast<intptr_t>(code) * 2);
}

// The record starts with a count of 1, which belongs to the word returned here; whoever stores
// that word must release it through Unref.
uintptr_t Status::NewRep(const ErrorSpace* space, int code,
                         const std::string& message) {
  Rep* rep = new Rep{{1}, code, space, message, nullptr, 0};
  return reinterpret_cast<uintptr_t>(rep) + 1;
}

Status::Status(error::Code code, const std::string& message)
    : Status(GenericErrorSpace::Get(), code, message) {}

Status::Status(const ErrorSpace* space, int code, const std::string& message)
    : word_(kOkWord) {
  if (code == error::OK) return;
  if (space == GenericErrorSpace::Get() && message.empty()) {
    word_ = InlineWord(code);
  }
  // Still kOkWord means that no inline form was possible: another space, a message, or a code too
  // large for the word.
  if (word_ == kOkWord) word_ = NewRep(space, code, message);
}

// Relaxed order is enough, because the caller already holds a reference that keeps the record
// alive during the increment.
void Status::Ref(uintptr_t word) {
  if (IsRep(word)) ToRep(word)->ref.fetch_add(1, std::memory_order_relaxed);
}

void Status::Unref(uintptr_t word) {
  if (!IsRep(word)) return;
  Rep* rep = ToRep(word);
  // acq_rel: the thread that frees the record sees every write made through
  // the other references.
  if (rep->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rep;
}

Status::Status(const Status& other) noexcept : word_(other.word_) {
  Ref(word_);
}

Status& Status::operator=(const Status& other) noexcept {
  // Equal words mean the same record or the same inline code, so nothing changes; self-assignment
  // ends here too.
  if (word_ != other.word_) {
    // Reference the new record before releasing the old one: the old one
    // may be what keeps `other` alive.
    const uintptr_t word = other.word_;
    Ref(word);
    Unref(word_);
    word_ = word;
  }
  return *this;
}

// The reference moves over without touching the count. The source gets the inline word 26, twice
// INTERNAL, which its destructor need not release.
Status::Status(Status&& other) noexcept : word_(other.word_) {
  other.word_ = kMovedFromWord;
}

Status& Status::operator=(Status&& other) noexcept {
  if (this != &other) {
    const uintptr_t old = word_;
    word_ = other.word_;
    other.word_ = kMovedFromWord;
    // Released last, when both words are already in their final state. If both shared one record,
    // its count drops from 2 to 1 and the record stays.
    Unref(old);
  }
  return *this;
}

Status::~Status() {
  Unref(word_);
}

int Status::error_code() const {
  if (IsRep(word_)) return ToRep(word_)->code;
  // Dividing as a signed number restores negative codes as well: -1 is stored as -2.
  return static_cast<int>(static_cast<intptr_t>(word_) / 2);
}

// The reference points into the shared record, so it is valid only while some status still holds
// that record.
const std::string& Status::error_message() const {
  if (IsRep(word_)) return ToRep(word_)->message;
  return EmptyString();
}

const ErrorSpace* Status::error_space() const {
  if (IsRep(word_)) return ToRep(word_)->space;
  return GenericErrorSpace::Get();
}

int Status::RawCanonicalCode() const {
  if (!IsRep(word_)) return error_code();
  const Rep* rep = ToRep(word_);
  // A stored canonical code takes precedence. NewRep writes 0, which leads on to the derivation
  // below.
  if (rep->canonical_code > 0) return rep->canonical_code;
  // Returned unchecked, so an invalid generic code such as 17 stays visible here, while
  // CanonicalCode turns it into UNKNOWN.
  if (rep->space == GenericErrorSpace::Get()) return rep->code;
  return rep->space->CanonicalCode(*this);
}

error::Code Status::CanonicalCode() const {
  const int raw = RawCanonicalCode();
  return error::Code_IsValid(raw) ? static_cast<error::Code>(raw)
                                  : error::UNKNOWN;
}

// The code text comes from the status's own space, not from the canonical code. NOT_FOUND without
// a message gives "generic::not_found: ".
std::string Status::ToString() const {
  if (ok()) return "OK";
  const ErrorSpace* space = error_space();
  std::string text = space->SpaceName();
  text += "::";
  text += space->String(error_code());
  text += ": ";
  text += error_message();
  return text;
}

std::ostream& operator<<(std::ostream& os, const Status& status) {
  return os << status.ToString();
}

// With an empty message, this and the helpers below return an inline word and allocate no record.
Status InvalidArgumentError(const std::string& message) {
  return Status(error::INVALID_ARGUMENT, message);
}
Status NotFoundError(const std::string& message) {
  return Status(error::NOT_FOUND, message);
}
Status OutOfRangeError(const std::string& message) {
  return Status(error::OUT_OF_RANGE, message);
}
Status UnimplementedError(const std::string& message) {
  return Status(error::UNIMPLEMENTED, message);
}
Status InternalError(const std::string& message) {
  return Status(error::INTERNAL, message);
}
Status UnknownError(const std::string& message) {
  return Status(error::UNKNOWN, message);
}

// Compares canonical codes, so an error of another space also matches when its space maps it to
// CANCELLED; the tests below work alike.
bool IsCancelled(const Status& status) {
  return status.CanonicalCode() == error::CANCELLED;
}
bool IsInvalidArgument(const Status& status) {
  return status.CanonicalCode() == error::INVALID_ARGUMENT;
}
bool IsFailedPrecondition(const Status& status) {
  return status.CanonicalCode() == error::FAILED_PRECONDITION;
}
bool IsAborted(const Status& status) {
  return status.CanonicalCode() == error::ABORTED;
}

}  // namespace util
