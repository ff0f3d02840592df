// util::StatusOr<T>: value or failure, the invalid OK argument, copies and
// moves, and the end of the process when a failure's value is taken.
#include "util/task/statusor.h"

#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include "base/tests/log_capture.h"
#include "util/task/tests/status_test_peer.h"

namespace util {
namespace {

// Counts live instances, to catch values destroyed twice or never.
struct Tracked {
  // Each constructor adds one and the destructor takes one away. Assignment leaves the count
  // alone, since it neither creates nor ends an object.
  static int live;
  explicit Tracked(int v) : value(v) { ++live; }
  Tracked(const Tracked& other) : value(other.value) { ++live; }
  Tracked(Tracked&& other) noexcept : value(other.value) {
    // Marks the source as emptied, so that a test reading a moved-from value sees -1 instead of
    // the old number.
    other.value = -1;
    ++live;
  }
  Tracked& operator=(const Tracked&) = default;
  Tracked& operator=(Tracked&& other) noexcept {
    value = other.value;
    other.value = -1;
    return *this;
  }
  ~Tracked() { --live; }
  int value;
};
int Tracked::live = 0;

class StatusOrTest : public testing::Test {
 protected:
  // The counter is static and shared by all tests, so a leftover from one test must not carry over
  // into the next.
  void SetUp() override { Tracked::live = 0; }
  // Runs after the test body's locals are gone. A positive count means that a value was never
  // destroyed, a negative one that a value was destroyed twice.
  void TearDown() override { EXPECT_EQ(Tracked::live, 0); }
};

TEST_F(StatusOrTest, HoldsAValueOrTheGivenFailure) {
  StatusOr<Tracked> value(Tracked(7));
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value().value, 7);
  EXPECT_EQ((*value).value, 7);
  EXPECT_EQ(value->value, 7);
  // The temporary given to the constructor is already gone, so the one live object is the one
  // inside value.
  EXPECT_EQ(Tracked::live, 1);

  const Status failure = NotFoundError("gone");
  StatusOr<Tracked> failed(failure);
  EXPECT_FALSE(failed.ok());
  // The failure is held by sharing the caller's record, not by building a new one with the same
  // text.
  EXPECT_EQ(StatusTestPeer::Record(failed.status()),
            StatusTestPeer::Record(failure));
  EXPECT_EQ(Tracked::live, 1);

  // A unique_ptr cannot be copied, so this also shows that StatusOr works for move-only types, and
  // that value() on an rvalue lets the content be moved out.
  StatusOr<std::unique_ptr<int>> owned(std::make_unique<int>(5));
  std::unique_ptr<int> taken = std::move(owned).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 5);
}

struct Base {
  virtual ~Base() = default;
  virtual int Kind() const { return 0; }
};
struct Derived : Base {
  int Kind() const override { return 1; }
};

// The two returns use different implicit constructors: the Status one for the failure, and the
// converting template for the unique_ptr<Derived>, whose type is not exactly T.
StatusOr<std::unique_ptr<Base>> MakeOwned(bool fail) {
  if (fail) return InternalError("no value");
  return std::make_unique<Derived>();
}

StatusOr<std::string> MakeText() {
  return "from literal";
}

TEST_F(StatusOrTest, BuildsFromValuesThatConvertToT) {
  EXPECT_EQ(MakeText().value(), "from literal");
  StatusOr<std::unique_ptr<Base>> owned = MakeOwned(false);
  ASSERT_TRUE(owned.ok());
  EXPECT_EQ(owned.value()->Kind(), 1);
  EXPECT_EQ(MakeOwned(true).status().error_message(), "no value");
}

TEST_F(StatusOrTest, AnOkStatusArgumentBecomesInternalAndIsLogged) {
  base_logging_test::LogCapture capture;
  testing::internal::CaptureStderr();
  // The inner parentheses are needed: without them this line would declare a function instead of a
  // variable. The braces on the next line avoid the same trap.
  StatusOr<Tracked> from_ok((Status()));
  StatusOr<int> from_moved_ok{Status()};
  const std::string err = testing::internal::GetCapturedStderr();
  const char kText[] =
      "An OK status is not a valid constructor argument to StatusOr<T>";
  for (const Status& s : {from_ok.status(), from_moved_ok.status()}) {
    EXPECT_EQ(s.error_code(), error::INTERNAL);
    EXPECT_EQ(s.error_message(), kText);
  }
  // The 15 is the fixed number kept in statusor.cc, not the place of the logging call there, so it
  // has to change only together with that constant.
  const std::string line = std::string("statusor.cc:15 ") + kText + "\n";
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) {
    EXPECT_EQ(r.priority, ANDROID_LOG_ERROR);
    EXPECT_EQ(r.tag, "native");
    EXPECT_EQ(r.message, line);
  }
  EXPECT_EQ(err, "native : " + line + "native : " + line);
  EXPECT_EQ(Tracked::live, 0);
}

// Copy and move, construction and assignment, between every pair of OK and
// failed states.
TEST_F(StatusOrTest, CopiesAndMovesKeepOneValueExactlyWhenOk) {
  enum Op { kCopyConstruct, kMoveConstruct, kCopyAssign, kMoveAssign };
  struct Case {
    Op op;
    bool source_ok;
    // Stays false in the construction rows, where the target only receives a copy of the newly
    // built object.
    bool target_ok;  // for assignments
  };
  const Case cases[] = {
      {kCopyConstruct, true, false}, {kCopyConstruct, false, false},
      {kMoveConstruct, true, false}, {kMoveConstruct, false, false},
      {kCopyAssign, true, true},     {kCopyAssign, true, false},
      {kCopyAssign, false, true},    {kCopyAssign, false, false},
      {kMoveAssign, true, true},     {kMoveAssign, true, false},
      {kMoveAssign, false, true},    {kMoveAssign, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "op " << c.op << " source_ok " << c.source_ok
                 << " target_ok " << c.target_ok);
    {
      auto make = [](bool ok, int v) {
        return ok ? StatusOr<Tracked>(Tracked(v))
                  : StatusOr<Tracked>(
                        Status(error::ABORTED, "failure " + std::to_string(v)));
      };
      StatusOr<Tracked> source = make(c.source_ok, 1);
      StatusOr<Tracked> target = make(c.target_ok, 2);
      const bool moved = c.op == kMoveConstruct || c.op == kMoveAssign;
      switch (c.op) {
        case kCopyConstruct: {
          StatusOr<Tracked> built(source);
          target = built;
          break;
        }
        case kMoveConstruct: {
          StatusOr<Tracked> built(std::move(source));
          target = built;
          break;
        }
        case kCopyAssign:
          target = source;
          break;
        case kMoveAssign:
          target = std::move(source);
          break;
      }
      // Whatever the target held before, it must end in the state the source had. This is an
      // ASSERT because reading the value of a failure below would end the process.
      ASSERT_EQ(target.ok(), c.source_ok);
      if (c.source_ok) {
        EXPECT_EQ(target->value, 1);
      } else {
        EXPECT_EQ(target.status().error_message(), "failure 1");
      }
      if (moved) {
        // NOLINTNEXTLINE: the moved-from state is what is checked
        EXPECT_EQ(source.status().ToString(), "generic::internal: ");
      } else {
        EXPECT_EQ(source.ok(), c.source_ok);
      }
      // The object built inside the switch is gone by now, so only source and target count.
      // Copying an OK source leaves 2 live values, moving it leaves 1, and a failed source leaves
      // 0.
      EXPECT_EQ(Tracked::live, int{source.ok()} + int{target.ok()});
    }
    EXPECT_EQ(Tracked::live, 0);
  }
}

// Both assignments must notice that source and target are one object. Without that check the move
// would destroy the value it had just assigned and leave INTERNAL behind.
TEST_F(StatusOrTest, SelfAssignmentKeepsTheValue) {
  StatusOr<Tracked> v(Tracked(3));
  StatusOr<Tracked>& alias = v;
  v = alias;
  EXPECT_EQ(v->value, 3);
  v = std::move(alias);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->value, 3);
  EXPECT_EQ(Tracked::live, 1);
}

// Goes through each way of reaching the value, since each accessor has to check the status itself
// or call one that does. GoogleTest runs suites whose names end in DeathTest before the others.
TEST(StatusOrDeathTest, TakingTheValueOfAFailureEndsTheProcess) {
  struct Case {
    const char* name;
    void (*take)(StatusOr<std::string>&);
  };
  const Case cases[] = {
      {"value()", [](StatusOr<std::string>& s) { (void)s.value(); }},
      {"const value()",
       [](StatusOr<std::string>& s) {
         // The const reference selects the const& overload of value(), which a call through s
         // would not reach.
         const StatusOr<std::string>& c = s;
         (void)c.value();
       }},
      {"moved value()",
       [](StatusOr<std::string>& s) { (void)std::move(s).value(); }},
      {"operator*", [](StatusOr<std::string>& s) { (void)*s; }},
      {"operator->", [](StatusOr<std::string>& s) { (void)s->size(); }},
  };
  const std::string record =
      "statusor.cc:21 Attempting to fetch value instead of handling error "
      "generic::not_found: no such key\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The statement runs in a child process, so the abort does not end the test run, and the
    // matcher reads what that child wrote to stderr. The echo is switched on inside the statement
    // because the log records have to appear in the child's output.
    EXPECT_EXIT(
        {
          base_logging_test::EchoLogRecordsToStderr();
          StatusOr<std::string> failed(NotFoundError("no such key"));
          c.take(failed);
        },
        testing::KilledBySignal(SIGABRT),
        base_logging_test::HasTextsInOrder(
            {"[liblog 7 native] " + record, "native : " + record,
             "[liblog 7 native] terminating.\n"}));
  }
}

}  // namespace
}  // namespace util
