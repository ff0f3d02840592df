// The AT reply tokenizer, case by case.
#include <gtest/gtest.h>

#include <string>

#include "at_tokenizer.h"

namespace {

// The cursor must move past the closing quote and the comma as well, so that the number after it
// can be read directly.
TEST(AtTokenizer, QuotedTokenLeavesCursorAtTheNextValue) {
  char text[] = " \"abc\",12";
  char* cur = text;
  EXPECT_STREQ(nextTok(&cur), "abc");
  EXPECT_STREQ(cur, "12");
  int n = 0;
  EXPECT_EQ(eng_tok_nextint(&cur, &n), 0);
  EXPECT_EQ(n, 12);
}

// Without a closing quote the comma does not separate: the token runs to the end. A further call
// then gives an empty text, not null.
TEST(AtTokenizer, UnclosedQuoteStopsAtTheEnd) {
  char text[] = "\"abc,def";
  char* cur = text;
  EXPECT_STREQ(nextTok(&cur), "abc,def");
  EXPECT_EQ(*cur, '\0');
  EXPECT_STREQ(nextTok(&cur), "");
}

TEST(AtTokenizer, StartNeedsAColon) {
  char with[] = "+ZQCAPABILITY: 51,0,7";
  char* cur = with;
  EXPECT_EQ(eng_tok_start(&cur), 0);
  EXPECT_STREQ(cur, " 51,0,7");

  char without[] = "no colon here";
  cur = without;
  EXPECT_EQ(eng_tok_start(&cur), -1);
  // A failed start nulls the cursor, and the calls after it report failure on that null cursor. A
  // chain of calls can therefore be checked late, and n keeps its 5.
  EXPECT_EQ(cur, nullptr);
  int n = 5;
  EXPECT_EQ(eng_tok_nextint(&cur, &n), -1);
  EXPECT_EQ(nextTok(&cur), nullptr);
  EXPECT_EQ(n, 5);
}

TEST(AtTokenizer, NextLine) {
  char text[] = "first\nsecond";
  char* cur = text;
  EXPECT_EQ(eng_tok_nextline(&cur), 0);
  EXPECT_STREQ(cur, "second");
  // Unlike a failed eng_tok_start, a missing next line leaves the cursor in place, so the last
  // line can still be read.
  EXPECT_EQ(eng_tok_nextline(&cur), -1);
  EXPECT_STREQ(cur, "second");
}

struct IntCase {
  const char* text;
  int base;
  int uns;
  int ret;
  int value;  // expected when ret is 0
};

const IntCase kIntCases[] = {
    {"51,0,7", 10, 0, 0, 51},
    {" -12,3", 10, 0, 0, -12},
    {"1f,2", 16, 0, 0, 31},
    {"ffffffff", 16, 1, 0, -1},  // unsigned 32-bit, as int
    {"0x10", 16, 0, 0, 16},
    {"abc", 10, 0, -1, 0},     // no digit
    {",5", 10, 0, -1, 0},      // empty token
    {"", 10, 0, -1, 0},        // nothing left
    {"\"42\"", 10, 0, 0, 42},  // quoted number
};

class IntTable : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntTable, ConvertsTheNextToken) {
  const IntCase& c = GetParam();
  std::string copy = c.text;
  // The tokenizer takes a writable text, hence the copy; for the empty row this points at the
  // terminator.
  char* cur = &copy[0];
  // 12345 is no row's expected value, so finding it afterwards proves that a failed conversion
  // left the output alone.
  int out = 12345;
  EXPECT_EQ(eng_tok_nextint_base(&cur, &out, c.base, c.uns), c.ret) << c.text;
  EXPECT_EQ(out, c.ret == 0 ? c.value : 12345) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Tokens, IntTable, ::testing::ValuesIn(kIntCases));

TEST(AtTokenizer, CapabilityReplyGivesThreeNumbers) {
  char text[] = "+ZQCAPABILITY: 51,0,7";
  char* cur = text;
  int a = 0, b = 0, c = 0;
  // Assertions stop the test here, since a later number can be read only from where the earlier
  // call left the cursor.
  ASSERT_EQ(eng_tok_start(&cur), 0);
  ASSERT_EQ(eng_tok_nextint(&cur, &a), 0);
  ASSERT_EQ(eng_tok_nextint(&cur, &b), 0);
  ASSERT_EQ(eng_tok_nextint(&cur, &c), 0);
  EXPECT_EQ(a, 51);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(eng_tok_nextint(&cur, &a), -1);
}

}  // namespace
