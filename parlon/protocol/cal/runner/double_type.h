// The double kind of CAL values: IEEE 754 arithmetic and comparisons.
#ifndef PARLON_PROTOCOL_CAL_RUNNER_DOUBLE_TYPE_H_
#define PARLON_PROTOCOL_CAL_RUNNER_DOUBLE_TYPE_H_

#include <memory>
#include <string>

#include "parlon/protocol/cal/runner/base_type.h"

namespace parlon {

class DoubleType : public BaseType {
 public:
  explicit DoubleType(double value) : value_(value) {}

  // Arguments are read with AsDouble (an int converts exactly). ADDITION and
  // MULTIPLICATION take any number of them; the others exactly one.
  // REMAINDER, NOT, AND and OR are not defined.
  util::StatusOr<std::unique_ptr<BaseType>> ApplyOperator(
      api::cal::OperatorType op, const Args& args) const override;
  util::StatusOr<double> AsDouble() const override { return value_; }
  std::string TypeName() const override { return "double"; }

  double value() const { return value_; }

 private:
  // ADDITION or MULTIPLICATION over all arguments.
  util::StatusOr<std::unique_ptr<BaseType>> ApplyAssociative(
      api::cal::OperatorType op, const Args& args) const;
  // A one-argument operator with the argument `b`.
  std::unique_ptr<BaseType> ApplyBinary(api::cal::OperatorType op,
                                        double b) const;

  const double value_;
};

}  // namespace parlon

#endif  // PARLON_PROTOCOL_CAL_RUNNER_DOUBLE_TYPE_H_
