// Evaluates CAL expression trees to typed values.
#ifndef PARLON_PROTOCOL_CAL_RUNNER_EXPRESSION_EVALUATOR_H_
#define PARLON_PROTOCOL_CAL_RUNNER_EXPRESSION_EVALUATOR_H_

#include <memory>

#include "parlon/api/cal/conversation_assembly_language.pb.h"
#include "parlon/protocol/cal/runner/base_type.h"
#include "parlon/protocol/cal/runner/variables.h"
#include "util/task/statusor.h"

namespace parlon {

class ExpressionEvaluator {
 public:
  // The deepest expression (counting the outermost as 1) that is evaluated;
  // a deeper one fails rather than recursing on the app's thread.
  static constexpr int kMaxDepth = 100;

  // Reads variables through `variables`, which must outlive this.
  explicit ExpressionEvaluator(Variables* variables);
  ExpressionEvaluator(const ExpressionEvaluator&) = delete;
  ExpressionEvaluator& operator=(const ExpressionEvaluator&) = delete;

  // A sub-expression evaluates all its operands in order (stopping at the
  // first failure) and applies its operator; a variable gives its value; a
  // literal its constant. All failures are INVALID_ARGUMENT unless a
  // variable or an operator says otherwise.
  util::StatusOr<std::unique_ptr<BaseType>> Evaluate(
      const api::cal::Expression& expression);

 private:
  util::StatusOr<std::unique_ptr<BaseType>> EvaluateAt(
      const api::cal::Expression& expression, int depth);
  util::StatusOr<std::unique_ptr<BaseType>> EvaluateSubExpression(
      const api::cal::SubExpression& sub_expression, int depth);
  static util::StatusOr<std::unique_ptr<BaseType>> EvaluateLiteral(
      const api::cal::LiteralValue& literal);

  Variables* const variables_;
};

}  // namespace parlon

#endif  // PARLON_PROTOCOL_CAL_RUNNER_EXPRESSION_EVALUATOR_H_
