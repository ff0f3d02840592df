/*
 * Renders statuses and CAL values as one-line strings, so that a table test can compare a success
 * or a failure with a single expected text.
 */
#include "parlon/protocol/cal/runner/tests/value_text.h"

#include <cmath>
#include <cstdio>

#include "parlon/protocol/cal/runner/bool_type.h"
#include "parlon/protocol/cal/runner/double_type.h"
#include "parlon/protocol/cal/runner/int_type.h"
#include "parlon/protocol/cal/runner/string_type.h"
#include "util/task/codes.h"

namespace parlon {

std::string StatusText(const util::Status& status) {
  if (status.ok()) return "OK";
  return std::string(util::error::CodeEnumToString(status.CanonicalCode())) +
         ": " + status.error_message();
}

std::string ValueText(const util::StatusOr<std::unique_ptr<BaseType>>& result) {
  if (!result.ok()) return StatusText(result.status());
  const BaseType& value = **result;
  const std::string kind = value.TypeName() + " ";
  if (auto* b = dynamic_cast<const BoolType*>(&value)) {
    return kind + (b->value() ? "true" : "false");
  }
  if (auto* i = dynamic_cast<const IntType*>(&value)) {
    return kind + std::to_string(i->value());
  }
  if (auto* d = dynamic_cast<const DoubleType*>(&value)) {
    if (std::isnan(d->value())) return kind + "nan";  // whatever its sign
    // The longest %.17g text, such as -1.7976931348623157e+308, has 24 characters and fits with
    // its terminator.
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", d->value());
    return kind + number;
  }
  // The reference cast throws std::bad_cast for a value of another type, so a new kind needs its
  // own branch above.
  return kind + dynamic_cast<const StringType&>(value).value();
}

}  // namespace parlon
