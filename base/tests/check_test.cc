// CHECKs: failure texts, comparisons by value, pass-through of pointers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <memory>
#include <string>

#include "base/logging.h"
#include "base/tests/log_capture.h"

namespace {

using base_logging_test::HasTextsInOrder;

// Calls the comparison functions directly, so a failing comparison yields a string to inspect
// instead of ending the process.
TEST(CheckOpImpl, NullWhenHoldsElseTheComparisonText) {
  struct Case {
    const char* name;
    std::string* result;
    const char* expected;  // null: the comparison held
  };
  // The comparisons run while this table is built; each failing row then holds a heap string that
  // the loop below must free.
  const Case cases[] = {
      {"5 < 3", base_logging::Check_LTImpl(5, 3, "a < b"), "a < b (5 vs. 3)"},
      {"3 < 3", base_logging::Check_LTImpl(3, 3, "a < b"), "a < b (3 vs. 3)"},
      {"2 < 3", base_logging::Check_LTImpl(2, 3, "a < b"), nullptr},
      {"-4 < -3", base_logging::Check_LTImpl(-4, -3, "x < y"), nullptr},
      {"3 <= 3", base_logging::Check_LEImpl(3, 3, "a <= b"), nullptr},
      {"4 <= 3", base_logging::Check_LEImpl(4, 3, "a <= b"),
       "a <= b (4 vs. 3)"},
      // Signed against unsigned compares values: -1 is below every unsigned.
      {"-1 < 3u", base_logging::Check_LTImpl(-1, 3u, "i < n"), nullptr},
      {"-1 <= 0u", base_logging::Check_LEImpl(-1, 0u, "i <= n"), nullptr},
      {"5 < 3u", base_logging::Check_LTImpl(5, 3u, "i < n"), "i < n (5 vs. 3)"},
      {"7 <= 6u", base_logging::Check_LEImpl(7, 6u, "i <= n"),
       "i <= n (7 vs. 6)"},
      {"0 < 4294967295u", base_logging::Check_LTImpl(0, 4294967295u, "i < n"),
       nullptr},
      // The remaining forms, on other types.
      {"size_t == int", base_logging::Check_EQImpl(size_t{3}, 3, "s == i"),
       nullptr},
      {"-1 == max uint64_t",
       base_logging::Check_EQImpl(-1, static_cast<uint64_t>(-1), "i == s"),
       "i == s (-1 vs. 18446744073709551615)"},
      {"strings !=",
       base_logging::Check_NEImpl(std::string("a"), std::string("a"), "p != q"),
       "p != q (a vs. a)"},
      {"long > long", base_logging::Check_GTImpl(2L, 2L, "m > n"),
       "m > n (2 vs. 2)"},
      {"double >=", base_logging::Check_GEImpl(2.5, 2.0, "m >= n"), nullptr},
      {"size_t < -1", base_logging::Check_LTImpl(size_t{0}, -1, "s < i"),
       "s < i (0 vs. -1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes ownership before any assertion, so the text is freed even when ASSERT_NE leaves the
    // test early.
    std::unique_ptr<std::string> owned(c.result);
    if (c.expected == nullptr) {
      // The streamed *owned is evaluated only if the expectation fails, which is when owned is not
      // null.
      EXPECT_EQ(owned, nullptr) << *owned;
    } else {
      ASSERT_NE(owned, nullptr);
      EXPECT_EQ(*owned, c.expected);
    }
  }
}

// Watches both outputs at once: the capture object sees the Android log, and gtest's capture sees
// stderr.
TEST(Check, HoldingChecksWriteNothingAndEvaluateOnce) {
  base_logging_test::LogCapture capture;
  testing::internal::CaptureStderr();
  int evaluated = 0;
  int x = 1;
  int* p = &x;
  CHECK(x == 1) << "never built";
  // A second evaluation of the argument inside the macro would leave 2 in the counter.
  CHECK_LT(evaluated++, 10);
  // A plain comparison would convert -1 to 4294967295 and fail; comparing by value lets it hold.
  CHECK_LE(-1, 0u);
  CHECK_LT(-1, static_cast<size_t>(1));
  CHECK_EQ(size_t{1}, x);
  CHECK_NE(p, nullptr);
  CHECK_GE(x, 1);
  CHECK_GT(x, 0);
  int* same = CHECK_NOTNULL(p);
  std::unique_ptr<int> owned(new int(4));
  // unique_ptr cannot be copied, so this compiles only because the argument is forwarded and moved
  // into the return value.
  std::unique_ptr<int> moved = CHECK_NOTNULL(std::move(owned));
  // A CHECK in an if without braces keeps the else of that if.
  bool took_else = false;
  // CHECK expands to a single conditional expression. Were it built on an if, the else would pair
  // with that inner if, and with x at 1 took_else would stay false.
  if (x == 2)
    CHECK(x == 2);
  else
    took_else = true;
  // Ends the stderr capture before the checks on the results; gtest allows only one such capture
  // at a time.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(capture.records().empty());
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(same, p);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(*moved, 4);
  EXPECT_TRUE(took_else);
}

// Each case runs in a child process that is expected to die. The DeathTest suffix makes gtest run
// this suite ahead of the ordinary ones.
TEST(CheckDeathTest, FailedChecksWriteTheirTextAndAbort) {
  struct Case {
    const char* name;
    // A plain function pointer accepts only lambdas without captures, so each case declares its
    // own locals, and their names appear in the expected text.
    void (*fail)();
    const char* site;  // the record's start: base name, ":" and the line
    const char* text;  // the record after the site and a blank
  };
  // The sites in this file stop at the colon, which leaves the line number open so that edits do
  // not break the table. The last row passes its own file and line and can be matched whole. Texts
  // without an explanation end in a blank, because the record adds one after the failure text.
  const Case cases[] = {
      {"CHECK_LT",
       [] {
         int a = 5, b = 3;
         CHECK_LT(a, b);
       },
       "check_test.cc:", "Check failed: a < b (5 vs. 3) \n"},
      {"CHECK_LE with explanation",
       [] {
         int used = 4;
         unsigned int limit = 3;
         // Minus binds tighter than <<, so this streams 4 - 3 and the text ends in "over by 1".
         CHECK_LE(used, limit) << "over by " << used - 3;
       },
       "check_test.cc:", "Check failed: used <= limit (4 vs. 3) over by 1\n"},
      {"CHECK_EQ",
       [] {
         std::string kind = "b";
         CHECK_EQ(kind, "a");
       },
       "check_test.cc:", "Check failed: kind == \"a\" (b vs. a) \n"},
      {"CHECK",
       [] {
         std::string path_;
         CHECK(!path_.empty());
       },
       "check_test.cc:", "Check failed: !path_.empty() \n"},
      {"CHECK with explanation",
       [] { CHECK(1 + 1 == 3) << "arithmetic " << 2; },
       "check_test.cc:", "Check failed: 1 + 1 == 3 arithmetic 2\n"},
      {"CHECK_NOTNULL",
       [] {
         const int* descriptors = nullptr;
         const int* kept = CHECK_NOTNULL(descriptors);
         (void)kept;
       },
       "check_test.cc:", "Check failed: 'descriptors' Must be non-null \n"},
      {"AbslDieIfNull",
       [] {
         int* parent = nullptr;
         base_logging::AbslDieIfNull("parlon/protocol/params_view.cc", 60,
                                     "'parent' Must be non-null", parent);
       },
       "params_view.cc:60", "Check failed: 'parent' Must be non-null \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string site = c.site;
    // The blank that the record format puts between the line number and the text.
    const std::string text = std::string(" ") + c.text;
    // Site and text are expected twice, since the record goes to the Android log first and to
    // stderr second, and both end up on descriptor 2 here. The 7 is ANDROID_LOG_FATAL. The
    // "terminating." record must come last, after both copies.
    EXPECT_EXIT(
        {
          base_logging_test::EchoLogRecordsToStderr();
          c.fail();
        },
        testing::KilledBySignal(SIGABRT),
        HasTextsInOrder({"[liblog 7 native] " + site, text, "native : " + site,
                         text, "[liblog 7 native] terminating.\n"}));
  }
}

}  // namespace
