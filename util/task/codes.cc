#include "util/task/codes.h"

namespace util {
namespace error {
namespace {

// Names of codes 0 to 16, by number.
const char* const kCodeNames[] = {
    "OK",
    "CANCELLED",
    "UNKNOWN",
    "INVALID_ARGUMENT",
    "DEADLINE_EXCEEDED",
    "NOT_FOUND",
    "ALREADY_EXISTS",
    "PERMISSION_DENIED",
    "RESOURCE_EXHAUSTED",
    "FAILED_PRECONDITION",
    "ABORTED",
    "OUT_OF_RANGE",
    "UNIMPLEMENTED",
    "INTERNAL",
    "UNAVAILABLE",
    "DATA_LOSS",
    "UNAUTHENTICATED",
};
constexpr int kNamedCodes = sizeof(kCodeNames) / sizeof(kCodeNames[0]);

// The one valid code beyond the named ones.
constexpr int kReservedValidCode = 20;

}  // namespace

bool Code_IsValid(int value) {
  return (value >= 0 && value < kNamedCodes) || value == kReservedValidCode;
}

const char* CodeEnumToString(Code code) {
  const int value = static_cast<int>(code);
  if (value >= 0 && value < kNamedCodes) return kCodeNames[value];
  return "UNKNOWN";
}

}  // namespace error
}  // namespace util
