// Texts of statuses and CAL values for table tests.
#ifndef PARLON_PROTOCOL_CAL_RUNNER_TESTS_VALUE_TEXT_H_
#define PARLON_PROTOCOL_CAL_RUNNER_TESTS_VALUE_TEXT_H_

#include <memory>
#include <string>

#include "parlon/protocol/cal/runner/base_type.h"
#include "util/task/status.h"
#include "util/task/statusor.h"

namespace parlon {

// "OK", or "<CODE>: <message>" ("INVALID_ARGUMENT: Line 0: ...").
std::string StatusText(const util::Status& status);

// "<kind> <value>" ("double 9.5", "bool true", "string abc"; a double in
// %.17g, any NaN as "nan"), or StatusText of the failure.
std::string ValueText(const util::StatusOr<std::unique_ptr<BaseType>>& result);

}  // namespace parlon

#endif  // PARLON_PROTOCOL_CAL_RUNNER_TESTS_VALUE_TEXT_H_
