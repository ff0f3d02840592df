/*
 * Gives double values their arithmetic and comparisons. ApplyOperator sorts the operators by how
 * many arguments they take: sums and products fold over the whole list, while the others have
 * their single argument checked and converted before ApplyBinary sees it.
 */
#include "parlon/protocol/cal/runner/double_type.h"

#include <cmath>

#include "parlon/protocol/cal/runner/bool_type.h"
#include "util/task/status_builder.h"

namespace parlon {

using api::cal::OperatorType;

util::StatusOr<std::unique_ptr<BaseType>> DoubleType::ApplyOperator(
    OperatorType op, const Args& args) const {
  switch (op) {
    case api::cal::ADDITION:
    case api::cal::MULTIPLICATION:
      return ApplyAssociative(op, args);
    case api::cal::EXPONENTIATION:
    case api::cal::DIVISION:
    case api::cal::SUBTRACTION:
    case api::cal::LESS_THAN:
    case api::cal::LESS_THAN_EQUAL_TO:
    case api::cal::GREATER_THAN:
    case api::cal::GREATER_THAN_EQUAL_TO:
    case api::cal::EQUALITY:
    case api::cal::INEQUALITY: {
      RETURN_IF_ERROR(NumArgsIs(op, args, 1));
      ASSIGN_OR_RETURN(double b, DoubleArg(op, args, 0));
      return ApplyBinary(op, b);
    }
    default:
      return util::InvalidArgumentError(
          "Doubles cannot operate on this operator type: " + OperatorName(op));
  }
}

util::StatusOr<std::unique_ptr<BaseType>> DoubleType::ApplyAssociative(
    OperatorType op, const Args& args) const {
  // The fold runs from left to right, which matters for rounding; with no arguments the receiver's
  // value comes back.
  double accumulator = value_;
  for (const std::unique_ptr<BaseType>& arg : args) {
    ASSIGN_OR_RETURN(double b, arg->AsDouble());
    accumulator = op == api::cal::ADDITION ? accumulator + b : accumulator * b;
  }
  return std::make_unique<DoubleType>(accumulator);
}

// Returns no status because the operator and argument were checked by the caller.
std::unique_ptr<BaseType> DoubleType::ApplyBinary(OperatorType op,
                                                  double b) const {
  const double a = value_;
  switch (op) {
    case api::cal::EXPONENTIATION:
      return std::make_unique<DoubleType>(std::pow(a, b));
    case api::cal::DIVISION:
      // No test for zero, unlike int division: 1.0 / 0.0 gives infinity and 0.0 / 0.0 gives NaN.
      return std::make_unique<DoubleType>(a / b);
    case api::cal::SUBTRACTION:
      return std::make_unique<DoubleType>(a - b);
    default:  // a comparison, as ApplyOperator has checked
      // If either side is NaN, INEQUALITY is true and the other comparisons are false.
      return BoolType::Compare(op, a, b);
  }
}

}  // namespace parlon
