/*
 * Gives string values equality and concatenation. ApplyOperator compares against one string
 * argument, or lets Concatenate append any number of them to a copy of the receiver under a length
 * limit.
 */
#include "parlon/protocol/cal/runner/string_type.h"

#include <utility>

#include "parlon/protocol/cal/runner/bool_type.h"
#include "util/task/status_builder.h"

namespace parlon {

using api::cal::OperatorType;

std::unique_ptr<StringType> StringType::New(std::string value) {
  return std::unique_ptr<StringType>(new StringType(std::move(value)));
}

util::StatusOr<std::unique_ptr<BaseType>> StringType::ApplyOperator(
    OperatorType op, const Args& args) const {
  switch (op) {
    case api::cal::EQUALITY:
    case api::cal::INEQUALITY: {
      RETURN_IF_ERROR(NumArgsIs(op, args, 1));
      ASSIGN_OR_RETURN(std::string other, StringArg(op, args, 0));
      return BoolType::New((value_ == other) == (op == api::cal::EQUALITY));
    }
    case api::cal::ADDITION:
      return Concatenate(args);
    default:
      return util::InvalidArgumentError(
          "Undefined operation " + OperatorName(op) + " on string argument");
  }
}

util::StatusOr<std::unique_ptr<BaseType>> StringType::Concatenate(
    const Args& args) const {
  // The receiver stays unchanged, and with no arguments this copy is the result.
  std::string joined = value_;
  for (const std::unique_ptr<BaseType>& arg : args) {
    ASSIGN_OR_RETURN(std::string text, arg->AsString());
    // The first test keeps the unsigned subtraction from wrapping, and subtracting avoids a sum
    // that could overflow. If the limit were 10, 7 bytes joined and 4 more would fail, since 7 >
    // 6; 3 more would fit exactly.
    if (text.size() > kMaxLength || joined.size() > kMaxLength - text.size()) {
      return util::Status(util::error::RESOURCE_EXHAUSTED,
                          "string::operatorADDITION result longer than " +
                              std::to_string(kMaxLength) + " bytes");
    }
    joined += text;
  }
  return New(std::move(joined));
}

}  // namespace parlon
