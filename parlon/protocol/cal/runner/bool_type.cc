/*
 * Gives bool values their operators. ApplyOperator settles comparisons and NOT itself and sends
 * AND and OR to one shared loop, which differs between them in the value that ends it early.
 */
#include "parlon/protocol/cal/runner/bool_type.h"

#include "util/task/status_builder.h"

namespace parlon {

using api::cal::OperatorType;

std::unique_ptr<BoolType> BoolType::New(bool value) {
  return std::unique_ptr<BoolType>(new BoolType(value));
}

util::StatusOr<std::unique_ptr<BaseType>> BoolType::ApplyOperator(
    OperatorType op, const Args& args) const {
  switch (op) {
    case api::cal::EQUALITY:
    case api::cal::INEQUALITY: {
      RETURN_IF_ERROR(NumArgsIs(op, args, 1));
      ASSIGN_OR_RETURN(bool other, BoolArg(op, args, 0));
      // One expression serves both operators: for true against false the inner test is false, so
      // EQUALITY gives false and INEQUALITY gives true.
      return New((value_ == other) == (op == api::cal::EQUALITY));
    }
    case api::cal::AND:
      return ApplyShortCircuit(args, /*stop_at=*/false);
    case api::cal::OR:
      return ApplyShortCircuit(args, /*stop_at=*/true);
    case api::cal::NOT:
      return New(!value_);
    default:
      return util::InvalidArgumentError(
          "Undefined operation " + OperatorName(op) + " on boolean argument");
  }
}

util::StatusOr<std::unique_ptr<BaseType>> BoolType::ApplyShortCircuit(
    const Args& args, bool stop_at) const {
  // A receiver that decides the result leaves the arguments' types unchecked.
  if (value_ == stop_at) return New(stop_at);
  for (const std::unique_ptr<BaseType>& arg : args) {
    ASSIGN_OR_RETURN(bool value, arg->AsBool());
    if (value == stop_at) return New(stop_at);
  }
  // With no arguments this equals the receiver's own value.
  return New(!stop_at);
}

}  // namespace parlon
