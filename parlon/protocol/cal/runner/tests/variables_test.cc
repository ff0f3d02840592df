// Reading CAL variables: every type name over every leaf kind of a real
// message, the clamping and truncation rules, and reading numbers in the
// "C" locale whatever the process's locale is.
#include "parlon/protocol/cal/runner/variables.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "parlon/protocol/cal/runner/tests/value_text.h"
#include "parlon/protocol/util/internal/tests/field_path_test_schema.pb.h"

namespace parlon {
namespace {

class VariablesTest : public ::testing::Test {
 protected:
  VariablesTest()
      : view_(google::protobuf::DescriptorPool::generated_pool(), nullptr),
        variables_(&view_) {
    test::fp::Root root;
    root.set_x(-1);
    root.add_i32s(5);
    root.add_i32s(-7);
    root.add_i64s(int64_t{1} << 40);
    root.add_doubles(2.5);
    root.add_floats(-1.0f);
    root.add_floats(0.5f);
    root.add_bools(true);
    for (const char* text : {"2.5abc", "", "hello", "-3000000000", "1e400",
                             "  +42", "nan", "0.5"}) {
      root.add_strings(text);
    }
    root.add_colors(test::fp::COLOR_RED);
    root.add_blobs(std::string("\x01\x00\x02", 3));
    test::fp::Item* item = root.add_items();
    item->set_name("n0");
    item->set_count(3);
    view_.Set("cal.root", root);
  }

  std::string Read(const std::string& path) {
    return ValueText(variables_.Get(path));
  }

  ParamsView view_;
  Variables variables_;
};

struct ReadCase {
  const char* path;
  std::string expected;
};

// Root's fields: 1 items, 2 x, 5 i32s, 6 i64s, 9 doubles, 10 floats,
// 11 bools, 12 strings, 13 colors, 14 blobs; the first part 2 enters the
// parameter's value.
TEST_F(VariablesTest, TypeNamesDecideTheValue) {
  const ReadCase cases[] = {
      // int32 and int64: a varint as two's complement, other text read
      // with its leading digits; clamped to the int32 range.
      {"cal.root.2.2:int32", "int -1"},
      {"cal.root.2.2:int64", "int -1"},
      {"cal.root.2.5[1]:int32", "int -7"},
      {"cal.root.2.6:int64", "int 2147483647"},
      {"cal.root.2.10:int32", "int 2147483647"},  // fixed32 bits of -1.0f
      {"cal.root.2.12:int32", "int 2"},
      {"cal.root.2.12[2]:int32", "int 0"},
      {"cal.root.2.12[3]:int32", "int -2147483648"},
      {"cal.root.2.12[5]:int32", "int 42"},
      // double and float: fixed64 as "double" and fixed32 as "float" by
      // their IEEE value, everything else read from its text.
      {"cal.root.2.9:double", "double 2.5"},
      {"cal.root.2.10:float", "double -1"},
      {"cal.root.2.10[1]:float", "double 0.5"},
      {"cal.root.2.10[1]:double", "double 1056964608"},
      {"cal.root.2.9:float", "double 4.6128119183342305e+18"},
      {"cal.root.2.2:double", "double 1.8446744073709552e+19"},
      {"cal.root.2.12:double", "double 2.5"},
      {"cal.root.2.12[1]:float", "double 0"},
      {"cal.root.2.12[4]:double", "double inf"},
      // bool: the text as a number, true when not 0.
      {"cal.root.2.11:bool", "bool true"},
      {"cal.root.2.12[1]:bool", "bool false"},
      {"cal.root.2.12:bool", "bool true"},
      {"cal.root.2.1.2:bool", "bool true"},
      // string: the bytes unchanged.
      {"cal.root.2.12[2]:string", "string hello"},
      {"cal.root.2.1.1:string", "string n0"},
      {"cal.root.2.14:string", "string " + std::string("\x01\x00\x02", 3)},
      {"cal.root.2.2:string", "string 18446744073709551615"},
      // enum: a varint's low 32 bits, other text truncated toward zero.
      {"cal.root.2.13:enum", "int 1"},
      {"cal.root.2.2:enum", "int -1"},
      {"cal.root.2.12:enum", "int 2"},
      {"cal.root.2.12[3]:enum", "int -2147483648"},
      {"cal.root.2.12[4]:enum", "int 2147483647"},
      {"cal.root.2.12[6]:enum", "int 0"},
      {"cal.root.2.5{SIZE}:int32", "int 2"},
      {"cal.root.2.2:uint32",
       "INVALID_ARGUMENT: Unreadable proto field type uint32 for variable "
       "cal.root.2.2:uint32"},
      {"cal.root.2.5++",
       "INVALID_ARGUMENT: Array append is not defined for rvalues"},
      {"nothing.2.1:int32", "INVALID_ARGUMENT: parts_index out of bound: 4"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(Read(c.path), c.expected) << c.path;
}

TEST_F(VariablesTest, NumbersAreReadInTheCLocale) {
  // The build compiles de_DE.UTF-8 into PHONE_TEST_LOCPATH; an installed
  // one serves as well.
  ASSERT_EQ(setenv("LOCPATH", PHONE_TEST_LOCPATH, 1), 0);
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  const char* chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  unsetenv("LOCPATH");
  if (chosen == nullptr) chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma";
  const std::string decimal_point = std::localeconv()->decimal_point;
  util::StatusOr<std::unique_ptr<BaseType>> number =
      variables_.Get("cal.root.2.12:double");
  util::StatusOr<std::unique_ptr<BaseType>> truth =
      variables_.Get("cal.root.2.12[7]:bool");
  // Printed in the "C" locale again.
  std::setlocale(LC_NUMERIC, previous.c_str());
  ASSERT_EQ(decimal_point, ",");
  EXPECT_EQ(ValueText(number), "double 2.5");
  EXPECT_EQ(ValueText(truth), "bool true");
}

}  // namespace
}  // namespace parlon
