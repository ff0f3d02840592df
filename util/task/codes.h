// Canonical codes of the engine's status values.
#ifndef UTIL_TASK_CODES_H_
#define UTIL_TASK_CODES_H_

namespace util {
namespace error {

// The canonical codes. 20 is a valid code too, without a name of its own;
// any other number is no valid code. The fixed underlying type lets a Code
// hold any int, valid or not.
enum Code : int {
  OK = 0,
  CANCELLED = 1,
  UNKNOWN = 2,
  INVALID_ARGUMENT = 3,
  DEADLINE_EXCEEDED = 4,
  NOT_FOUND = 5,
  ALREADY_EXISTS = 6,
  PERMISSION_DENIED = 7,
  RESOURCE_EXHAUSTED = 8,
  FAILED_PRECONDITION = 9,
  ABORTED = 10,
  OUT_OF_RANGE = 11,
  UNIMPLEMENTED = 12,
  INTERNAL = 13,
  UNAVAILABLE = 14,
  DATA_LOSS = 15,
  UNAUTHENTICATED = 16,
};

// True for 0 to 16 and 20.
bool Code_IsValid(int value);

// The upper-case name of a code ("INVALID_ARGUMENT"); "UNKNOWN" for 20 and
// for any number that has no name. The text is static.
const char* CodeEnumToString(Code code);

}  // namespace error
}  // namespace util

#endif  // UTIL_TASK_CODES_H_
