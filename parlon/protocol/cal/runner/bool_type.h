// The bool kind of CAL values.
#ifndef PARLON_PROTOCOL_CAL_RUNNER_BOOL_TYPE_H_
#define PARLON_PROTOCOL_CAL_RUNNER_BOOL_TYPE_H_

#include <memory>
#include <string>

#include "parlon/protocol/cal/runner/base_type.h"

namespace parlon {

class BoolType : public BaseType {
 public:
  // A new bool value.
  static std::unique_ptr<BoolType> New(bool value);

  // EQUALITY and INEQUALITY take one bool; AND and OR any number (the
  // receiver decides alone when it can); NOT ignores its arguments.
  util::StatusOr<std::unique_ptr<BaseType>> ApplyOperator(
      api::cal::OperatorType op, const Args& args) const override;
  util::StatusOr<bool> AsBool() const override { return value_; }
  std::string TypeName() const override { return "bool"; }

  bool value() const { return value_; }

  // The comparison `op` (LESS_THAN to GREATER_THAN_EQUAL_TO, EQUALITY or
  // INEQUALITY) of `a` and `b`; null for any other operator.
  template <typename T>
  static std::unique_ptr<BoolType> Compare(api::cal::OperatorType op, T a, T b);

 private:
  explicit BoolType(bool value) : value_(value) {}

  // AND (`stop_at` false) or OR (`stop_at` true) over the arguments.
  util::StatusOr<std::unique_ptr<BaseType>> ApplyShortCircuit(
      const Args& args, bool stop_at) const;

  const bool value_;
};

template <typename T>
std::unique_ptr<BoolType> BoolType::Compare(api::cal::OperatorType op, T a,
                                            T b) {
  switch (op) {
    case api::cal::LESS_THAN:
      return New(a < b);
    case api::cal::LESS_THAN_EQUAL_TO:
      return New(a <= b);
    case api::cal::GREATER_THAN:
      return New(a > b);
    case api::cal::GREATER_THAN_EQUAL_TO:
      return New(a >= b);
    case api::cal::EQUALITY:
      return New(a == b);
    case api::cal::INEQUALITY:
      return New(a != b);
    default:
      return nullptr;
  }
}

}  // namespace parlon

#endif  // PARLON_PROTOCOL_CAL_RUNNER_BOOL_TYPE_H_
