/*
 * Gives 32-bit int values their operators and decides when a calculation moves to double.
 * ApplyOperator folds sums and products over the argument list, staying in int for as long as the
 * arguments are ints. For the other operators it tries the single argument as an int first, then
 * as a double, in which case DoubleType does the work. Int results that could overflow are
 * computed on unsigned values and converted back by Wrap.
 */
#include "parlon/protocol/cal/runner/int_type.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "base/logging.h"
#include "parlon/protocol/cal/runner/bool_type.h"
#include "parlon/protocol/cal/runner/double_type.h"
#include "util/task/status_builder.h"

namespace parlon {

namespace {

using api::cal::OperatorType;

// Wrapping arithmetic is done on the unsigned type, where overflow is
// defined; the conversion back is modulo 2^32.
int32_t Wrap(uint32_t bits) {
  // For example, 2147483647 + 1 is 2147483648 as unsigned and comes back as -2147483648.
  return static_cast<int32_t>(bits);
}

}  // namespace

util::StatusOr<std::unique_ptr<BaseType>> IntType::ApplyOperator(
    OperatorType op, const Args& args) const {
  if (op == api::cal::ADDITION || op == api::cal::MULTIPLICATION) {
    return ApplyAssociativeOperator(op, args);
  }
  // Guards the reads of args[0] below.
  RETURN_IF_ERROR(NumArgsIs(op, args, 1));
  // Int is tried first because an int can also be read as a double: 7 / 2 must give the int 3,
  // while 7 / 2.0 gives 3.5.
  util::StatusOr<int32_t> b = args[0]->AsInt();
  if (b.ok()) return ApplyBinary(op, *b);
  if (args[0]->AsDouble().ok())
    return DoubleType(value_).ApplyOperator(op, args);
  return NotANumber(op);
}

util::StatusOr<std::unique_ptr<BaseType>> IntType::ApplyAssociativeOperator(
    OperatorType op, const Args& args) const {
  // Argument order can change the result: 2147483647 + 1 + 0.5 wraps in the int part and gives
  // -2147483647.5, while 2147483647 + 0.5 + 1 gives 2147483648.5.
  int32_t int_accumulator = value_;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    util::StatusOr<int32_t> b = args[i]->AsInt();
    if (!b.ok()) break;
    int_accumulator = ApplyInt(op, int_accumulator, *b);
  }
  if (i == args.size()) return std::make_unique<IntType>(int_accumulator);

  // From the first argument that is no int on, the arithmetic is double.
  double accumulator = int_accumulator;
  // Continues at the argument that stopped the int loop, which has not been added yet. Later ints
  // are read as doubles.
  for (; i < args.size(); ++i) {
    util::StatusOr<double> b = args[i]->AsDouble();
    if (!b.ok()) return NotANumber(op);
    accumulator = ApplyDouble(op, accumulator, *b);
  }
  return std::make_unique<DoubleType>(accumulator);
}

util::StatusOr<std::unique_ptr<BaseType>> IntType::ApplyBinary(
    OperatorType op, int32_t b) const {
  const int32_t a = value_;
  switch (op) {
    case api::cal::EXPONENTIATION:
      // The result is a double even for two ints, so 2 to the power -1 is 0.5 rather than 0.
      return std::make_unique<DoubleType>(
          std::pow(static_cast<double>(a), static_cast<double>(b)));
    case api::cal::DIVISION:
    case api::cal::REMAINDER:
      // Int division by zero is undefined in C++, so it must be caught before the division below.
      if (b == 0) {
        return util::InvalidArgumentError("int::operator" + OperatorName(op) +
                                          " division by zero");
      }
      // The smallest int divided by -1 overflows (and traps on x86): its
      // quotient wraps to itself and the remainder is 0.
      if (b == -1) {
        return std::make_unique<IntType>(
            op == api::cal::DIVISION ? Wrap(0u - static_cast<uint32_t>(a)) : 0);
      }
      // Division truncates toward zero and the remainder takes the sign of the dividend: -7 gives
      // -3 and -1 for a divisor of 2.
      return std::make_unique<IntType>(op == api::cal::DIVISION ? a / b
                                                                : a % b);
    case api::cal::SUBTRACTION:
      return std::make_unique<IntType>(
          Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
    default:
      // Compare returns null for an operator that is no comparison, such as AND, which then gets
      // the error below.
      if (std::unique_ptr<BoolType> compared = BoolType::Compare(op, a, b)) {
        return std::unique_ptr<BaseType>(std::move(compared));
      }
      return util::InvalidArgumentError(
          "Ints cannot operate on this operator type with ints: " +
          OperatorName(op));
  }
}

int32_t IntType::ApplyInt(OperatorType op, int32_t accumulator, int32_t b) {
  const uint32_t x = static_cast<uint32_t>(accumulator);
  const uint32_t y = static_cast<uint32_t>(b);
  switch (op) {
    case api::cal::ADDITION:
      return Wrap(x + y);
    case api::cal::MULTIPLICATION:
      return Wrap(x * y);
    default:
      // The fold above passes just the two handled operators; this catches direct callers of the
      // public function.
      LOG(ERROR) << "ApplyInt called on " << OperatorName(op);
      return accumulator;
  }
}

double IntType::ApplyDouble(OperatorType op, double accumulator, double b) {
  switch (op) {
    case api::cal::ADDITION:
      return accumulator + b;
    case api::cal::MULTIPLICATION:
      return accumulator * b;
    default:
      LOG(ERROR) << "ApplyDouble called on " << OperatorName(op);
      return accumulator;
  }
}

util::Status IntType::NotANumber(OperatorType op) const {
  return util::InvalidArgumentError("int::operator" + OperatorName(op) +
                                    " can only operate on other number types");
}

}  // namespace parlon
