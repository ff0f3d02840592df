// The CAL values: one table of (receiver, operator, arguments) giving a value
// with its kind or the exact failure, the conversions of each kind, the
// argument helpers and the combining functions' records.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/tests/log_capture.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "parlon/protocol/cal/runner/bool_type.h"
#include "parlon/protocol/cal/runner/double_type.h"
#include "parlon/protocol/cal/runner/int_type.h"
#include "parlon/protocol/cal/runner/string_type.h"
#include "parlon/protocol/cal/runner/tests/value_text.h"

namespace parlon {
namespace {

using api::cal::OperatorType;
using ::testing::HasSubstr;

// The two ends of the int32 range, for the rows where a result does not fit and wraps around.
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
// NaN is unequal to itself and unordered, so in the rows below every comparison with it is false
// except INEQUALITY.
const double kNaN = std::nan("");

// A value written in a table row.
struct V {
  // Says which of the two members below holds the value: number for the first three kinds, text
  // for strings.
  enum Kind { kBool, kInt, kDouble, kString } kind;
  // One double serves bools, ints and doubles. It holds each int32 exactly, so the cast back to
  // int32_t in Make loses nothing, even for kIntMin.
  double number;
  std::string text;

  // Builds a new object on each call, owned by the caller. The rows stay plain, copyable data,
  // which values held by unique_ptr would not allow in a braced table.
  std::unique_ptr<BaseType> Make() const {
    switch (kind) {
      case kBool:
        return BoolType::New(number != 0);
      case kInt:
        return std::make_unique<IntType>(static_cast<int32_t>(number));
      case kDouble:
        return std::make_unique<DoubleType>(number);
      // Strings take the default branch, so each path through the function returns a value.
      default:
        return StringType::New(text);
    }
  }
};

V B(bool value) {
  return {V::kBool, value ? 1.0 : 0.0, ""};
}
V I(int32_t value) {
  // The cast is required: braces do not allow a variable int32_t to turn into a double implicitly.
  return {V::kInt, static_cast<double>(value), ""};
}
V D(double value) {
  return {V::kDouble, value, ""};
}
// Takes a std::string and not a C string, so a row can pass bytes with a zero in the middle, such
// as std::string("a\0b", 3).
V S(std::string value) {
  return {V::kString, 0, std::move(value)};
}

// The receiver is the left operand and args holds the rest, so a binary operation has one argument
// here although the error messages count two. In expected, a success is written as kind and value
// and a failure as code and message, which lets one string check either outcome.
struct OperatorCase {
  V receiver;
  OperatorType op;
  std::vector<V> args;
  std::string expected;
};

std::string Apply(const OperatorCase& c) {
  // Owns the arguments during the call; ApplyOperator gets them by const reference.
  BaseType::Args args;
  for (const V& arg : c.args) args.push_back(arg.Make());
  // The receiver is a temporary that lives until the whole expression is done, so it is still
  // there while ValueText turns the result into text.
  return ValueText(c.receiver.Make()->ApplyOperator(c.op, args));
}

// A number that OperatorType has no name for.
const OperatorType kUnnamed = static_cast<OperatorType>(12);

// Arguments that cannot change the outcome are not converted: false AND "x" is false without an
// error, while true AND 1 must look at the int and fails. NOT on a bool ignores its arguments, but
// an int receiver checks their number first.
TEST(CalOperatorTest, EveryKindAndOperator) {
  using namespace api::cal;  // NOLINT: the operator names read as a table
  const std::string bad = "INVALID_ARGUMENT: ";
  // Int results wrap to 32 bits: 65536 * 65536 is 2^32, which leaves 0, and kIntMin / -1 gives
  // kIntMin again because 2147483648 does not fit. Division truncates toward zero: -7 / 2 is -3
  // with remainder -1. In a chain, ints stay ints up to the first double: 7 + 2 is 9, then 9 + 2.5
  // is 11.5. Dividing by an int zero fails for an int receiver, whereas a double on either side
  // gives an infinity or NaN.
  const OperatorCase cases[] = {
      // bool
      {B(true), EQUALITY, {B(true)}, "bool true"},
      {B(true), EQUALITY, {B(false)}, "bool false"},
      {B(true), INEQUALITY, {B(false)}, "bool true"},
      {B(true),
       EQUALITY,
       {B(true), B(true)},
       bad + "bool::operatorEQUALITY requires exactly 2 arguments"},
      {B(true),
       INEQUALITY,
       {},
       bad + "bool::operatorINEQUALITY requires exactly 2 arguments"},
      {B(true), EQUALITY, {I(1)}, bad + "int cannot be converted to bool"},
      {B(false), AND, {S("x")}, "bool false"},
      {B(true), AND, {I(1)}, bad + "int cannot be converted to bool"},
      {B(true), AND, {B(true), B(false), S("x")}, "bool false"},
      {B(true), AND, {}, "bool true"},
      {B(true), OR, {S("x")}, "bool true"},
      {B(false), OR, {B(false), B(true), S("x")}, "bool true"},
      {B(false), OR, {S("x")}, bad + "string cannot be converted to bool"},
      {B(false), OR, {B(false)}, "bool false"},
      {B(true), NOT, {S("x"), I(3)}, "bool false"},
      {B(false), NOT, {}, "bool true"},
      {B(true),
       ADDITION,
       {B(true)},
       bad + "Undefined operation ADDITION on boolean argument"},
      {B(true), kUnnamed, {}, bad + "Undefined operation  on boolean argument"},
      // int, associative: wrapping, and double from the first double on
      {I(7), ADDITION, {D(2.5)}, "double 9.5"},
      {I(7), ADDITION, {I(2), D(2.5)}, "double 11.5"},
      {I(3), MULTIPLICATION, {D(0.5), I(4)}, "double 6"},
      {I(7), ADDITION, {}, "int 7"},
      {I(kIntMax), ADDITION, {I(1)}, "int -2147483648"},
      {I(65536), MULTIPLICATION, {I(65536)}, "int 0"},
      {I(kIntMin), MULTIPLICATION, {I(-1)}, "int -2147483648"},
      {I(7),
       ADDITION,
       {S("a")},
       bad + "int::operatorADDITION can only operate on other number types"},
      {I(7),
       ADDITION,
       {D(1), S("a")},
       bad + "int::operatorADDITION can only operate on other number types"},
      {I(7),
       MULTIPLICATION,
       {B(true)},
       bad + "int::operatorMULTIPLICATION can only operate on other number "
             "types"},
      // int, one argument
      {I(-7), DIVISION, {I(2)}, "int -3"},
      {I(-7), REMAINDER, {I(2)}, "int -1"},
      {I(7), REMAINDER, {I(-2)}, "int 1"},
      {I(kIntMin), DIVISION, {I(-1)}, "int -2147483648"},
      {I(kIntMin), REMAINDER, {I(-1)}, "int 0"},
      {I(7), DIVISION, {I(-1)}, "int -7"},
      {I(7), REMAINDER, {I(-1)}, "int 0"},
      {I(7), DIVISION, {I(0)}, bad + "int::operatorDIVISION division by zero"},
      {I(7),
       REMAINDER,
       {I(0)},
       bad + "int::operatorREMAINDER division by zero"},
      {I(kIntMin), SUBTRACTION, {I(1)}, "int 2147483647"},
      {I(2), EXPONENTIATION, {I(3)}, "double 8"},
      {I(2), EXPONENTIATION, {I(-1)}, "double 0.5"},
      {I(7), LESS_THAN, {I(8)}, "bool true"},
      {I(7), LESS_THAN_EQUAL_TO, {I(7)}, "bool true"},
      {I(7), GREATER_THAN, {I(7)}, "bool false"},
      {I(7), GREATER_THAN_EQUAL_TO, {I(7)}, "bool true"},
      {I(7), EQUALITY, {I(7)}, "bool true"},
      {I(7), INEQUALITY, {I(7)}, "bool false"},
      {I(7),
       AND,
       {I(1)},
       bad + "Ints cannot operate on this operator type with ints: AND"},
      {I(7),
       NOT,
       {I(1)},
       bad + "Ints cannot operate on this operator type with ints: NOT"},
      {I(7), NOT, {}, bad + "int::operatorNOT requires exactly 2 arguments"},
      {I(7),
       SUBTRACTION,
       {I(1), I(2)},
       bad + "int::operatorSUBTRACTION requires exactly 2 arguments"},
      {I(7),
       SUBTRACTION,
       {S("a")},
       bad + "int::operatorSUBTRACTION can only operate on other number types"},
      // int hands a double argument to a double receiver
      {I(7), LESS_THAN, {D(7.5)}, "bool true"},
      {I(7), DIVISION, {D(2)}, "double 3.5"},
      {I(7), DIVISION, {D(0)}, "double inf"},
      {I(7),
       REMAINDER,
       {D(2.0)},
       bad + "Doubles cannot operate on this operator type: REMAINDER"},
      {I(7),
       OR,
       {D(1)},
       bad + "Doubles cannot operate on this operator type: OR"},
      // double
      {D(2.5), ADDITION, {I(7)}, "double 9.5"},
      {D(2), MULTIPLICATION, {I(3), D(0.5)}, "double 3"},
      {D(2),
       MULTIPLICATION,
       {S("a")},
       bad + "string cannot be converted to double"},
      {D(1), ADDITION, {B(true)}, bad + "bool cannot be converted to double"},
      {D(1), DIVISION, {I(0)}, "double inf"},
      {D(-1), DIVISION, {D(0)}, "double -inf"},
      {D(0), DIVISION, {D(0)}, "double nan"},
      {D(2), EXPONENTIATION, {D(0.5)}, "double 1.4142135623730951"},
      {D(5), SUBTRACTION, {I(7)}, "double -2"},
      {D(1), LESS_THAN, {I(2)}, "bool true"},
      {D(2), LESS_THAN_EQUAL_TO, {D(2)}, "bool true"},
      {D(2), GREATER_THAN, {D(2)}, "bool false"},
      {D(2), GREATER_THAN_EQUAL_TO, {I(3)}, "bool false"},
      {D(kNaN), EQUALITY, {D(kNaN)}, "bool false"},
      {D(kNaN), INEQUALITY, {D(kNaN)}, "bool true"},
      {D(kNaN), LESS_THAN, {I(1)}, "bool false"},
      {D(kNaN), GREATER_THAN_EQUAL_TO, {D(kNaN)}, "bool false"},
      {D(1),
       LESS_THAN,
       {D(1), D(2)},
       bad + "double::operatorLESS_THAN requires exactly 2 arguments"},
      {D(1), EQUALITY, {S("a")}, bad + "string cannot be converted to double"},
      {D(7),
       REMAINDER,
       {D(2)},
       bad + "Doubles cannot operate on this operator type: REMAINDER"},
      {D(1),
       NOT,
       {},
       bad + "Doubles cannot operate on this operator type: NOT"},
      {D(1),
       AND,
       {B(true)},
       bad + "Doubles cannot operate on this operator type: AND"},
      // string
      {S("a"), ADDITION, {S("b"), S("c")}, "string abc"},
      {S("a"), ADDITION, {}, "string a"},
      {S("a"), ADDITION, {I(1)}, bad + "int cannot be converted to string"},
      {S("a"), EQUALITY, {S("a")}, "bool true"},
      {S(std::string("a\0b", 3)),
       EQUALITY,
       {S(std::string("a\0c", 3))},
       "bool false"},
      {S("a"), INEQUALITY, {S("b")}, "bool true"},
      {S("a"),
       EQUALITY,
       {},
       bad + "string::operatorEQUALITY requires exactly 2 arguments"},
      {S("a"), EQUALITY, {D(1)}, bad + "double cannot be converted to string"},
      {S("a"),
       SUBTRACTION,
       {S("b")},
       bad + "Undefined operation SUBTRACTION on string argument"},
  };
  for (const OperatorCase& c : cases) {
    // The message shows the receiver, operator and number of arguments, since the rows have no
    // names. Each row builds its own values, so one failure does not affect the next.
    EXPECT_EQ(Apply(c), c.expected) << ValueText(c.receiver.Make()) << " "
                                    << api::cal::OperatorType_Name(c.op) << " ("
                                    << c.args.size() << " arguments)";
  }
}

TEST(CalOperatorTest, ConcatenationIsBounded) {
  BaseType::Args args;
  args.push_back(StringType::New("x"));
  // One byte short of the limit: with the "x" from args the result has exactly 1048576 bytes,
  // which is still allowed.
  const std::string at_limit(StringType::kMaxLength - 1, 'a');
  // Compares sizes and not contents, so a failure does not print a megabyte of text. The expected
  // size counts the "string " that ValueText puts in front.
  EXPECT_EQ(ValueText(StringType::New(at_limit)->ApplyOperator(
                          api::cal::ADDITION, args))
                .size(),
            std::string("string ").size() + StringType::kMaxLength);
  // One more byte in the receiver makes the result 1048577 bytes long, the smallest size that is
  // refused. The same args can be used again because the first call left them unchanged.
  EXPECT_EQ(ValueText(StringType::New(at_limit + "a")
                          ->ApplyOperator(api::cal::ADDITION, args)),
            "RESOURCE_EXHAUSTED: string::operatorADDITION result longer than "
            "1048576 bytes");
}

// Each text is either the converted value or the error message, as Converted returns them, so one
// row covers the four conversions of one value.
struct ConversionCase {
  V value;
  std::string as_bool, as_int, as_double, as_string;
};

template <typename T>
std::string Converted(const util::StatusOr<T>& result) {
  // Leaves out the status code, so the rows hold the bare message without the INVALID_ARGUMENT
  // prefix of the operator table.
  if (!result.ok()) return result.status().error_message();
  // Has to be if constexpr: std::to_string has no overload for std::string, so with a plain if the
  // other branch would not compile for that type.
  if constexpr (std::is_same_v<T, std::string>) {
    return *result;
  } else {
    // A bool is promoted to int and prints as 1 or 0, and a double prints with six decimals. That
    // is why the rows say "1" for true and "-3.000000" for the int -3 read as a double.
    return std::to_string(*result);
  }
}

TEST(CalValueTest, EachKindConvertsOnlyToItselfAndIntToDouble) {
  // One row per kind. The int row is the one with two successes, as an int is also readable as a
  // double; a double is not readable as an int, even though the reverse works.
  const ConversionCase cases[] = {
      {B(true), "1", "bool cannot be converted to int",
       "bool cannot be converted to double",
       "bool cannot be converted to string"},
      {I(-3), "int cannot be converted to bool", "-3", "-3.000000",
       "int cannot be converted to string"},
      {D(2.5), "double cannot be converted to bool",
       "double cannot be converted to int", "2.500000",
       "double cannot be converted to string"},
      {S("t"), "string cannot be converted to bool",
       "string cannot be converted to int",
       "string cannot be converted to double", "t"},
  };
  for (const ConversionCase& c : cases) {
    std::unique_ptr<BaseType> value = c.value.Make();
    const std::string name = value->TypeName();
    EXPECT_EQ(Converted(value->AsBool()), c.as_bool) << name;
    EXPECT_EQ(Converted(value->AsInt()), c.as_int) << name;
    EXPECT_EQ(Converted(value->AsDouble()), c.as_double) << name;
    EXPECT_EQ(Converted(value->AsString()), c.as_string) << name;
    // None of the four kinds is a message, so reading one as a message and merging one into a
    // message both fail with the kind's name in front.
    EXPECT_EQ(value->AsProtoMessage().status().error_message(),
              name + " cannot be converted to proto message");
    // LiteralValue is just some message to merge into; the call is expected to fail for each row.
    api::cal::LiteralValue message;
    EXPECT_EQ(value->MergeProtoMessage(&message).error_message(),
              name + " cannot be merged into the proto message provided");
  }
  // The loop takes name from TypeName itself when it builds the two message errors, so the names
  // are also checked here against fixed words.
  EXPECT_EQ(B(true).Make()->TypeName(), "bool");
  EXPECT_EQ(I(0).Make()->TypeName(), "int");
  EXPECT_EQ(D(0).Make()->TypeName(), "double");
  EXPECT_EQ(S("").Make()->TypeName(), "string");
}

TEST(CalValueTest, ArgumentHelpersCountTheReceiver) {
  // The receiver's value plays no part below. It supplies the "int" at the start of the messages
  // and counts as one argument in them.
  IntType receiver(1);
  BaseType::Args args;
  args.push_back(StringType::New("s"));
  EXPECT_TRUE(receiver.NumArgsIs(api::cal::ADDITION, args, 1).ok());
  // The number passed in leaves out the receiver and the message includes it: asking for 2 reports
  // 3. The call above asks for 1, which matches the single string in args.
  EXPECT_EQ(receiver.NumArgsIs(api::cal::ADDITION, args, 2).error_message(),
            "int::operatorADDITION requires exactly 3 arguments");
  // The pointer is the one that args holds, so args keeps ownership and must outlive its use.
  EXPECT_EQ(*receiver.GetArg(api::cal::ADDITION, args, 0), args[0].get());
  // Index 1 needs two arguments, which together with the receiver makes the 3 in the message.
  EXPECT_EQ(
      receiver.GetArg(api::cal::ADDITION, args, 1).status().error_message(),
      "int::operatorADDITION requires at least 3 arguments");
  // The operator has no name, so nothing follows "operator" in the text. The count is again one
  // more than the 3 asked for.
  EXPECT_EQ(receiver.ArgSizeAtLeast(kUnnamed, args, 3).error_message(),
            "int::operator requires at least 4 arguments");
  EXPECT_EQ(*receiver.StringArg(api::cal::ADDITION, args, 0), "s");
  EXPECT_EQ(
      receiver.BoolArg(api::cal::ADDITION, args, 0).status().error_message(),
      "string cannot be converted to bool");
  // The position is checked before any conversion, so a missing argument gives the same message as
  // GetArg and not a conversion error.
  EXPECT_EQ(
      receiver.DoubleArg(api::cal::ADDITION, args, 1).status().error_message(),
      "int::operatorADDITION requires at least 3 arguments");
}

TEST(CalValueTest, CombiningFunctionsRecordOtherOperators) {
  // Must exist before the calls below, as it is what collects the records they write.
  base_logging_test::LogCapture capture;
  // Addition wraps here as well: one step past kIntMax is kIntMin, and the second step is kIntMin
  // + 1.
  EXPECT_EQ(IntType::ApplyInt(api::cal::ADDITION, kIntMax, 2), kIntMin + 1);
  // An operator that the function does not combine returns the left operand unchanged, so this is
  // 5 and not 4, and the refusal shows in the log.
  EXPECT_EQ(IntType::ApplyInt(api::cal::SUBTRACTION, 5, 1), 5);
  EXPECT_EQ(IntType::ApplyDouble(api::cal::MULTIPLICATION, 1.5, 2), 3);
  // 5 / 1 would also be 5, so the record checked below is what shows that no division was done.
  EXPECT_EQ(IntType::ApplyDouble(api::cal::DIVISION, 5, 1), 5);
  std::vector<std::string> errors;
  for (const base_logging_test::CapturedRecord& record : capture.records())
    errors.push_back(record.message);
  // Two records for four calls: the supported operators write none. The check is fatal because the
  // next lines index into the vector.
  ASSERT_EQ(errors.size(), 2u);
  // Looks for a part of the message, so text around it in the record does not matter. The order of
  // the records follows the order of the calls.
  EXPECT_THAT(errors[0], HasSubstr("ApplyInt called on SUBTRACTION"));
  EXPECT_THAT(errors[1], HasSubstr("ApplyDouble called on DIVISION"));
}

}  // namespace
}  // namespace parlon
