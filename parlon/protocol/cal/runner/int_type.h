// The int kind of CAL values: signed 32-bit, wrapping on overflow.
#ifndef PARLON_PROTOCOL_CAL_RUNNER_INT_TYPE_H_
#define PARLON_PROTOCOL_CAL_RUNNER_INT_TYPE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "parlon/protocol/cal/runner/base_type.h"

namespace parlon {

class IntType : public BaseType {
 public:
  explicit IntType(int32_t value) : value_(value) {}

  // ADDITION and MULTIPLICATION take any number of arguments and turn into
  // double arithmetic at the first double argument; every other operator
  // takes one argument, and a double argument hands the whole operation to
  // a double receiver of the same value.
  util::StatusOr<std::unique_ptr<BaseType>> ApplyOperator(
      api::cal::OperatorType op, const Args& args) const override;
  util::StatusOr<double> AsDouble() const override { return value_; }
  util::StatusOr<int32_t> AsInt() const override { return value_; }
  std::string TypeName() const override { return "int"; }

  int32_t value() const { return value_; }

  // Combines `b` into `accumulator` by ADDITION or MULTIPLICATION, wrapping
  // modulo 2^32. Any other operator writes an ERROR record and leaves the
  // accumulator as it is.
  static int32_t ApplyInt(api::cal::OperatorType op, int32_t accumulator,
                          int32_t b);
  // The same in double arithmetic.
  static double ApplyDouble(api::cal::OperatorType op, double accumulator,
                            double b);

 private:
  // ADDITION or MULTIPLICATION over all arguments.
  util::StatusOr<std::unique_ptr<BaseType>> ApplyAssociativeOperator(
      api::cal::OperatorType op, const Args& args) const;
  // A one-argument operator with the int argument `b`.
  util::StatusOr<std::unique_ptr<BaseType>> ApplyBinary(
      api::cal::OperatorType op, int32_t b) const;
  util::Status NotANumber(api::cal::OperatorType op) const;

  const int32_t value_;
};

}  // namespace parlon

#endif  // PARLON_PROTOCOL_CAL_RUNNER_INT_TYPE_H_
