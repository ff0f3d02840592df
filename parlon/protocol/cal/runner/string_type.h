// The string kind of CAL values: byte strings.
#ifndef PARLON_PROTOCOL_CAL_RUNNER_STRING_TYPE_H_
#define PARLON_PROTOCOL_CAL_RUNNER_STRING_TYPE_H_

#include <cstddef>
#include <memory>
#include <string>

#include "parlon/protocol/cal/runner/base_type.h"

namespace parlon {

class StringType : public BaseType {
 public:
  // The longest string that ADDITION may produce. Programs come from the
  // server: without a bound, a loop that adds a string to itself doubles
  // the app's memory at every step.
  static constexpr size_t kMaxLength = size_t{1} << 20;

  // A new string value.
  static std::unique_ptr<StringType> New(std::string value);

  // Arguments are read with AsString, so only strings pass: EQUALITY and
  // INEQUALITY take one, ADDITION (concatenation) any number.
  util::StatusOr<std::unique_ptr<BaseType>> ApplyOperator(
      api::cal::OperatorType op, const Args& args) const override;
  util::StatusOr<std::string> AsString() const override { return value_; }
  std::string TypeName() const override { return "string"; }

  const std::string& value() const { return value_; }

 private:
  explicit StringType(std::string value) : value_(std::move(value)) {}

  util::StatusOr<std::unique_ptr<BaseType>> Concatenate(const Args& args) const;

  const std::string value_;
};

}  // namespace parlon

#endif  // PARLON_PROTOCOL_CAL_RUNNER_STRING_TYPE_H_
