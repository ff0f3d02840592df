/*
 * Turns an expression tree into one typed value by recursion. Evaluate starts EvaluateAt at depth
 * 1, which reads a variable, builds a literal or passes a sub-expression on; EvaluateSubExpression
 * calls back into EvaluateAt for its operands, one level deeper. The operator's meaning is left to
 * the first operand's type, and errors travel up unchanged.
 */
#include "parlon/protocol/cal/runner/expression_evaluator.h"

#include <string>

#include "parlon/protocol/cal/runner/bool_type.h"
#include "parlon/protocol/cal/runner/double_type.h"
#include "parlon/protocol/cal/runner/int_type.h"
#include "parlon/protocol/cal/runner/string_type.h"
#include "util/task/status_builder.h"

namespace parlon {

using api::cal::Expression;
using api::cal::LiteralValue;
using api::cal::SubExpression;

ExpressionEvaluator::ExpressionEvaluator(Variables* variables)
    : variables_(variables) {}

util::StatusOr<std::unique_ptr<BaseType>> ExpressionEvaluator::Evaluate(
    const Expression& expression) {
  return EvaluateAt(expression, 1);
}

util::StatusOr<std::unique_ptr<BaseType>> ExpressionEvaluator::EvaluateAt(
    const Expression& expression, int depth) {
  // Tested before descending, so level 100 is still evaluated and level 101 fails.
  if (depth > kMaxDepth) {
    return util::InvalidArgumentError("Expression nested deeper than " +
                                      std::to_string(kMaxDepth) + " levels");
  }
  switch (expression.contents_case()) {
    case Expression::kSubExpression:
      return EvaluateSubExpression(expression.sub_expression(), depth);
    case Expression::kProtoVariable:
      return variables_->Get(expression.proto_variable().field_path());
    case Expression::kLiteralValue:
      return EvaluateLiteral(expression.literal_value());
    // An expression with none of its contents set ends up here too.
    default:
      return util::InvalidArgumentError(
          "Unknown expression type; Cannot evaluate");
  }
}

util::StatusOr<std::unique_ptr<BaseType>>
ExpressionEvaluator::EvaluateSubExpression(const SubExpression& sub_expression,
                                           int depth) {
  // Refused before the operands are evaluated, so none of their errors can hide this one.
  if (sub_expression.operator_type() == api::cal::UNKNOWN_OPERATOR_TYPE) {
    return util::InvalidArgumentError("Explicit unknown operator type");
  }
  if (sub_expression.child_expression_size() == 0) {
    return util::InvalidArgumentError(
        "SubExpression has no operands. Must have at least one operand");
  }
  // Child 0 is the receiver, and its type selects the ApplyOperator that runs: 1 + 2.5 starts in
  // IntType and 2.5 + 1 in DoubleType.
  ASSIGN_OR_RETURN(std::unique_ptr<BaseType> receiver,
                   EvaluateAt(sub_expression.child_expression(0), depth + 1));
  BaseType::Args args;
  args.reserve(sub_expression.child_expression_size() - 1);
  // Operands are evaluated even when the receiver could decide alone: false AND (1 / 0) fails on
  // the int division, although BoolType would not have looked at that argument.
  for (int i = 1; i < sub_expression.child_expression_size(); ++i) {
    ASSIGN_OR_RETURN(std::unique_ptr<BaseType> arg,
                     EvaluateAt(sub_expression.child_expression(i), depth + 1));
    args.push_back(std::move(arg));
  }
  // With a single operand, as for NOT, the argument list is empty.
  return receiver->ApplyOperator(sub_expression.operator_type(), args);
}

util::StatusOr<std::unique_ptr<BaseType>> ExpressionEvaluator::EvaluateLiteral(
    const LiteralValue& literal) {
  switch (literal.value_case()) {
    case LiteralValue::kStringValue:
      return std::unique_ptr<BaseType>(StringType::New(literal.string_value()));
    case LiteralValue::kIntValue:
      return std::unique_ptr<BaseType>(
          std::make_unique<IntType>(literal.int_value()));
    case LiteralValue::kBoolValue:
      return std::unique_ptr<BaseType>(BoolType::New(literal.bool_value()));
    case LiteralValue::kDoubleValue:
      return std::unique_ptr<BaseType>(
          std::make_unique<DoubleType>(literal.double_value()));
    // Also taken when the literal holds no value.
    default:
      return util::InvalidArgumentError("Unknown type of literal value");
  }
}

}  // namespace parlon
