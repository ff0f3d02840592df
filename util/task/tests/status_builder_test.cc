// StatusBuilder passes a failure through unchanged; the propagation macros
// return it early.
#include "util/task/status_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "base/tests/log_capture.h"
#include "util/task/statusor.h"
#include "util/task/tests/status_test_peer.h"

namespace util {
namespace {

// Compares raw status words, not just texts. An equal word means the same record pointer for the
// first case and the same inline code for the two without a message.
TEST(StatusBuilder, ConversionYieldsTheSameStatusAndWritesNothing) {
  base_logging_test::LogCapture capture;
  testing::internal::CaptureStderr();
  const Status cases[] = {
      InvalidArgumentError("with record"),
      Status(error::NOT_FOUND, ""),
      Status(static_cast<error::Code>(17), ""),
  };
  for (const Status& original : cases) {
    SCOPED_TRACE(original.ToString());
    StatusBuilder builder(original, "parlon/x.cc", 12);
    // The builder is an lvalue here, so the const& conversion copies the status and the builder
    // keeps its own. The temporary below picks the && conversion, which moves the status out.
    Status converted = builder;
    EXPECT_EQ(StatusTestPeer::Word(converted), StatusTestPeer::Word(original));
    Status moved_out = StatusBuilder(original, __FILE__, __LINE__);
    EXPECT_EQ(StatusTestPeer::Word(moved_out), StatusTestPeer::Word(original));
    EXPECT_EQ(builder.line(), 12);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(capture.records().empty());
}

// Counts the call before it can fail, so a failing step is included in *reached.
Status Step(bool fail, int* reached) {
  ++*reached;
  if (fail) return OutOfRangeError("step failed");
  return Status();
}

Status TwoSteps(bool fail_first, bool fail_second, int* reached) {
  RETURN_IF_ERROR(Step(fail_first, reached));
  RETURN_IF_ERROR(Step(fail_second, reached));
  return Status();
}

StatusOr<int> Half(int n) {
  if (n % 2 != 0) return InvalidArgumentError("odd " + std::to_string(n));
  return n / 2;
}

// The first macro declares half and the second assigns to it. Quarter(12) goes 12, 6, 3;
// Quarter(6) fails in the second step on 3; Quarter(5) fails in the first on 5.
StatusOr<int> Quarter(int n) {
  ASSIGN_OR_RETURN(int half, Half(n));
  ASSIGN_OR_RETURN(half, Half(half));
  return half;
}

TEST(StatusMacros, ReturnTheFirstFailureUnchanged) {
  int reached = 0;
  EXPECT_TRUE(TwoSteps(false, false, &reached).ok());
  EXPECT_EQ(reached, 2);
  reached = 0;
  EXPECT_EQ(TwoSteps(true, false, &reached).ToString(),
            "generic::out_of_range: step failed");
  // A count of 1 shows that the second step did not run after the first had failed.
  EXPECT_EQ(reached, 1);

  ASSERT_TRUE(Quarter(12).ok());
  EXPECT_EQ(Quarter(12).value(), 3);
  EXPECT_EQ(Quarter(5).status().ToString(), "generic::invalid_argument: odd 5");
  EXPECT_EQ(Quarter(6).status().ToString(), "generic::invalid_argument: odd 3");
}

}  // namespace
}  // namespace util
