// util::Status: codes, forms of the word, text, sharing of records.
#include "util/task/status.h"

#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/tests/log_capture.h"
#include "util/task/tests/status_test_peer.h"

namespace util {
namespace {

// Validity and name are separate questions: 20 is a valid code, yet it has no name of its own and
// prints as UNKNOWN, like the invalid codes 17 to 19. Only code 2 is properly called UNKNOWN.
TEST(Codes, ValidityAndNames) {
  struct Case {
    int value;
    bool valid;
    const char* name;
  };
  const Case cases[] = {
      {-1, false, "UNKNOWN"},           {0, true, "OK"},
      {1, true, "CANCELLED"},           {2, true, "UNKNOWN"},
      {3, true, "INVALID_ARGUMENT"},    {4, true, "DEADLINE_EXCEEDED"},
      {5, true, "NOT_FOUND"},           {6, true, "ALREADY_EXISTS"},
      {7, true, "PERMISSION_DENIED"},   {8, true, "RESOURCE_EXHAUSTED"},
      {9, true, "FAILED_PRECONDITION"}, {10, true, "ABORTED"},
      {11, true, "OUT_OF_RANGE"},       {12, true, "UNIMPLEMENTED"},
      {13, true, "INTERNAL"},           {14, true, "UNAVAILABLE"},
      {15, true, "DATA_LOSS"},          {16, true, "UNAUTHENTICATED"},
      {17, false, "UNKNOWN"},           {18, false, "UNKNOWN"},
      {19, false, "UNKNOWN"},           {20, true, "UNKNOWN"},
      {21, false, "UNKNOWN"},           {INT_MAX, false, "UNKNOWN"},
      {INT_MIN, false, "UNKNOWN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(error::Code_IsValid(c.value), c.valid);
    EXPECT_STREQ(error::CodeEnumToString(static_cast<error::Code>(c.value)),
                 c.name);
  }
}

// A second space, to reach the paths that the generic space never takes.
class TestSpace : public ErrorSpace {
 public:
  // The offset is added to a status's own code to get its canonical code. With offset 1, code 4
  // maps to 5 (NOT_FOUND); with offset 90, code 3 maps to 93, which is no valid code.
  explicit TestSpace(int canonical_offset) : offset_(canonical_offset) {}
  const std::string& SpaceName() const override { return name_; }
  std::string String(int code) const override {
    return "code" + std::to_string(code);
  }
  error::Code CanonicalCode(const Status& status) const override {
    return static_cast<error::Code>(status.error_code() + offset_);
  }

 private:
  const std::string name_ = "test";
  const int offset_;
};

// Both spaces live at namespace scope because statuses refer to their space by address, as the
// error_space() check below shows. A space has to outlive the statuses made in it.
const TestSpace kShiftingSpace(1);
const TestSpace kInvalidSpace(90);

// The three shapes of the status word: zero for OK, twice the code for an error without a message
// in the generic space, and a pointer to a counted record for the rest.
enum class Form { kOk, kInline, kRecord };

// A code is kept in the status word when twice the code fits in it: on a
// 32-bit target the largest codes need a record.
constexpr Form kLargestCodeForm = sizeof(intptr_t) > sizeof(int)
                                      ? Form::kInline
                                      : Form::kRecord;

// Each row builds one status and checks every accessor as well as the word behind it. The rows
// cover the choice of form: a message or a space other than the generic one forces a record, while
// code 0 gives OK in any space and drops the message.
TEST(Status, FormCodesAndText) {
  const ErrorSpace* generic = GenericErrorSpace::Get();
  struct Case {
    const char* name;
    const ErrorSpace* space;
    int code;
    const char* message;
    Form form;
    // The canonical code before validation. For generic code 17 it stays 17 while CanonicalCode()
    // gives UNKNOWN; for code 3 in kInvalidSpace it is 93.
    int raw_canonical;
    error::Code canonical;
    const char* text;
  };
  const Case cases[] = {
      {"ok", generic, 0, "", Form::kOk, 0, error::OK, "OK"},
      {"ok drops message", generic, 0, "dropped", Form::kOk, 0, error::OK,
       "OK"},
      {"inline invalid argument", generic, 3, "", Form::kInline, 3,
       error::INVALID_ARGUMENT, "generic::invalid_argument: "},
      {"invalid argument with message", generic, 3, "bad key", Form::kRecord, 3,
       error::INVALID_ARGUMENT, "generic::invalid_argument: bad key"},
      {"code 20 is valid", generic, 20, "", Form::kInline, 20,
       static_cast<error::Code>(20), "generic::unknown: "},
      {"code 20 with message", generic, 20, "m", Form::kRecord, 20,
       static_cast<error::Code>(20), "generic::unknown: m"},
      {"code 17 is not valid", generic, 17, "", Form::kInline, 17,
       error::UNKNOWN, "generic::17: "},
      {"code 17 with message", generic, 17, "m", Form::kRecord, 17,
       error::UNKNOWN, "generic::17: m"},
      {"negative code", generic, -5, "", Form::kInline, -5, error::UNKNOWN,
       "generic::-5: "},
      {"largest code", generic, INT_MAX, "", kLargestCodeForm, INT_MAX,
       error::UNKNOWN, "generic::2147483647: "},
      {"smallest code", generic, INT_MIN, "x", Form::kRecord, INT_MIN,
       error::UNKNOWN, "generic::-2147483648: x"},
      {"unauthenticated", generic, 16, "who", Form::kRecord, 16,
       error::UNAUTHENTICATED, "generic::unauthenticated: who"},
      {"message keeps percent and newline", generic, 13, "50% \n done",
       Form::kRecord, 13, error::INTERNAL, "generic::internal: 50% \n done"},
      {"other space, empty message", &kShiftingSpace, 4, "", Form::kRecord, 5,
       error::NOT_FOUND, "test::code4: "},
      {"other space, code 0", &kShiftingSpace, 0, "x", Form::kOk, 0, error::OK,
       "OK"},
      {"other space, invalid canonical", &kInvalidSpace, 3, "m", Form::kRecord,
       93, error::UNKNOWN, "test::code3: m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status s(c.space, c.code, c.message);
    const bool is_ok = c.form == Form::kOk;
    EXPECT_EQ(s.ok(), is_ok);
    EXPECT_EQ(s.error_code(), is_ok ? 0 : c.code);
    // Only a record can carry a message, so the other two forms must return an empty one, even for
    // the OK row that was given "dropped".
    EXPECT_EQ(s.error_message(),
              c.form == Form::kRecord ? c.message : std::string());
    // An OK status keeps no trace of the space it was made in: the kShiftingSpace row with code 0
    // reports the generic space.
    EXPECT_EQ(s.error_space(), is_ok ? generic : c.space);
    EXPECT_EQ(s.RawCanonicalCode(), c.raw_canonical);
    EXPECT_EQ(s.CanonicalCode(), c.canonical);
    EXPECT_EQ(s.ToString(), c.text);
    std::ostringstream streamed;
    streamed << s;
    EXPECT_EQ(streamed.str(), c.text);
    const uintptr_t word = StatusTestPeer::Word(s);
    switch (c.form) {
      case Form::kOk:
        EXPECT_EQ(word, 0u);
        break;
      case Form::kInline:
        // Code 3 gives the word 6, and -5 gives -10 seen as unsigned. The code is widened to
        // intptr_t before doubling, so that INT_MAX does not overflow on a 64-bit target; on a
        // 32-bit one that row expects a record and does not get here.
        EXPECT_EQ(word,
                  static_cast<uintptr_t>(static_cast<intptr_t>(c.code) * 2));
        break;
      case Form::kRecord:
        // Must be an ASSERT: Record() returns null for a status without a record, and the lines
        // below dereference it.
        ASSERT_TRUE(StatusTestPeer::IsRecord(s));
        EXPECT_EQ(StatusTestPeer::RefCount(s), 1u);
        EXPECT_EQ(StatusTestPeer::Record(s)->payload, nullptr);
        // Still 0 after RawCanonicalCode() and CanonicalCode() ran above, even in the
        // kShiftingSpace row where they gave 5. Asking for the canonical code does not store it in
        // the record.
        EXPECT_EQ(StatusTestPeer::Record(s)->canonical_code, 0);
        break;
    }
    // The two-argument form is the generic space's.
    if (c.space == generic) {
      const Status two(static_cast<error::Code>(c.code), c.message);
      EXPECT_EQ(StatusTestPeer::IsRecord(two), StatusTestPeer::IsRecord(s));
      EXPECT_EQ(two.ToString(), c.text);
    }
  }
}

// Compares addresses, not contents. error_message() returns a reference, so statuses that have no
// record need a string that outlives them, and they all refer to the same one.
TEST(Status, StatusesWithoutMessageShareTheOneEmptyString) {
  const Status ok;
  const Status inline_error(error::NOT_FOUND, "");
  const std::string* empty = &Status::EmptyString();
  EXPECT_EQ(&ok.error_message(), empty);
  EXPECT_EQ(&inline_error.error_message(), empty);
  EXPECT_TRUE(empty->empty());
}

// Checks that each builder sets its own code and that a predicate answers true for its own code
// only. The rows with an empty message run the same checks on inline statuses.
TEST(Status, BuildersAndPredicates) {
  struct Case {
    Status status;
    const char* message;
    error::Code code;
    bool cancelled, invalid_argument, failed_precondition, aborted;
  };
  const Case cases[] = {
      {InvalidArgumentError("m"), "m", error::INVALID_ARGUMENT, false, true,
       false, false},
      {NotFoundError("m"), "m", error::NOT_FOUND, false, false, false, false},
      {OutOfRangeError("m"), "m", error::OUT_OF_RANGE, false, false, false,
       false},
      {UnimplementedError("m"), "m", error::UNIMPLEMENTED, false, false, false,
       false},
      {InternalError("m"), "m", error::INTERNAL, false, false, false, false},
      {UnknownError("m"), "m", error::UNKNOWN, false, false, false, false},
      {InvalidArgumentError(""), "", error::INVALID_ARGUMENT, false, true,
       false, false},
      {Status(error::CANCELLED, "c"), "c", error::CANCELLED, true, false, false,
       false},
      {Status(error::FAILED_PRECONDITION, ""), "", error::FAILED_PRECONDITION,
       false, false, true, false},
      {Status(error::ABORTED, "a"), "a", error::ABORTED, false, false, false,
       true},
      // The predicates look at the canonical code, not the raw one.
      {Status(&kShiftingSpace, 9, "m"), "m", static_cast<error::Code>(9), false,
       false, false, true},
      {Status(), "", error::OK, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.ToString());
    // error_code() is the raw code. The kShiftingSpace row therefore reads 9 here, while its
    // canonical code is 10 (ABORTED), which is what makes IsAborted() true below.
    EXPECT_EQ(c.status.error_code(), c.code);
    EXPECT_EQ(c.status.error_message(), c.status.ok() ? "" : c.message);
    EXPECT_EQ(IsCancelled(c.status), c.cancelled);
    EXPECT_EQ(IsInvalidArgument(c.status), c.invalid_argument);
    EXPECT_EQ(IsFailedPrecondition(c.status), c.failed_precondition);
    EXPECT_EQ(IsAborted(c.status), c.aborted);
  }
}

TEST(StatusSharing, CopiesShareOneRecordUntilTheLastIsGone) {
  Status original = NotFoundError("gone");
  // A bare pointer that holds no reference. It is used only to compare identity, so it does not
  // change the counts checked below.
  const Status::Rep* rep = StatusTestPeer::Record(original);
  ASSERT_NE(rep, nullptr);
  {
    Status copy(original);
    Status assigned;
    assigned = copy;
    EXPECT_EQ(StatusTestPeer::Record(copy), rep);
    EXPECT_EQ(StatusTestPeer::Record(assigned), rep);
    // One reference each for original, copy and assigned. The last two go at the end of this
    // block, which brings the count back to 1.
    EXPECT_EQ(StatusTestPeer::RefCount(original), 3u);
  }
  EXPECT_EQ(StatusTestPeer::RefCount(original), 1u);
  // The last holder may be a copy: the record outlives the original.
  Status survivor(original);
  // Drops one of the two references by overwriting the original with OK. The record has to stay,
  // because survivor still holds it.
  original = Status();
  EXPECT_EQ(StatusTestPeer::Record(survivor), rep);
  EXPECT_EQ(StatusTestPeer::RefCount(survivor), 1u);
  EXPECT_EQ(survivor.ToString(), "generic::not_found: gone");
}

// Follows the counts through assignments where a mistake in the order of taking and releasing
// would show: the same object, the same record in two objects, another record, and an inline
// status.
TEST(StatusSharing, AssignmentTakesTheNewRecordAndReleasesTheOld) {
  Status a = InternalError("a");
  Status a_copy = a;
  Status b = InternalError("b");
  Status& same = a;
  a = same;  // self-assignment
  EXPECT_EQ(StatusTestPeer::RefCount(a), 2u);
  a = a_copy;  // the same word
  EXPECT_EQ(StatusTestPeer::RefCount(a), 2u);
  // The count of the first record falls from 2 to 1, leaving a_copy as its holder, and that of b's
  // record rises from 1 to 2.
  a = b;
  EXPECT_EQ(StatusTestPeer::RefCount(a_copy), 1u);
  EXPECT_EQ(StatusTestPeer::RefCount(b), 2u);
  EXPECT_EQ(a.error_message(), "b");
  // An inline status has no count to raise, so the only effect on records is that a gives up its
  // share of b's.
  a = Status(error::ABORTED, "");
  EXPECT_EQ(StatusTestPeer::RefCount(b), 1u);
  EXPECT_EQ(a.ToString(), "generic::aborted: ");
  // Assigning a copy of itself while it is the record's last holder.
  Status last = OutOfRangeError("last");
  // The temporary raises the count to 2, the move assignment releases the old reference of last,
  // and the temporary's reference is what remains. Releasing without that second reference would
  // free the record while it is still needed.
  last = Status(last);
  EXPECT_EQ(StatusTestPeer::RefCount(last), 1u);
  EXPECT_EQ(last.error_message(), "last");
}

// A moved-from status is not OK: it becomes an inline INTERNAL without a message, so a use after
// the move cannot pass for success. The reference itself changes hands and the count stays the
// same.
TEST(StatusSharing, MovesLeaveInternalWithoutMessage) {
  const Status kMovedFrom(error::INTERNAL, "");
  Status source = InvalidArgumentError("m");
  const Status::Rep* rep = StatusTestPeer::Record(source);
  Status moved(std::move(source));
  EXPECT_EQ(StatusTestPeer::Word(source), StatusTestPeer::Word(kMovedFrom));
  EXPECT_EQ(source.ToString(), "generic::internal: ");  // NOLINT: moved-from
  EXPECT_EQ(StatusTestPeer::Record(moved), rep);
  EXPECT_EQ(StatusTestPeer::RefCount(moved), 1u);

  Status target = NotFoundError("old");
  // Keeps the old record alive, so that its count can still be read after target has let go of it.
  Status old_copy = target;
  target = std::move(moved);
  EXPECT_EQ(StatusTestPeer::Word(moved), StatusTestPeer::Word(kMovedFrom));
  EXPECT_EQ(StatusTestPeer::Record(target), rep);
  EXPECT_EQ(StatusTestPeer::RefCount(target), 1u);
  EXPECT_EQ(StatusTestPeer::RefCount(old_copy), 1u);

  // Moving between two holders of the same record keeps one reference each.
  Status twin = target;
  // Before the move both hold the record and the count is 2. The twin gives up its own reference
  // and takes over that of target, which leaves 1.
  twin = std::move(target);
  EXPECT_EQ(StatusTestPeer::RefCount(twin), 1u);
  EXPECT_EQ(StatusTestPeer::Word(target), StatusTestPeer::Word(kMovedFrom));

  Status& alias = twin;
  // Without special handling a self-move would reset the status to INTERNAL and lose the record.
  // The status must stay as it was, with its count unchanged.
  twin = std::move(alias);  // self-move keeps the status
  EXPECT_EQ(StatusTestPeer::Record(twin), rep);
  EXPECT_EQ(StatusTestPeer::RefCount(twin), 1u);
}

// Four threads with 20000 rounds each raise and lower the same count. A lost update would leave a
// final count other than 1 or free the record while shared still uses it.
TEST(StatusSharing, CopiesOnSeveralThreadsReleaseTheRecordOnce) {
  const Status shared(error::UNAVAILABLE, "shared");
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::future<void>> workers;
  for (int t = 0; t < kThreads; ++t) {
    // The async policy is needed: a deferred task would not start by itself, and wait_for() below
    // would report deferred instead of ready. The lambda borrows shared, which is declared before
    // the futures and so outlives them; destroying a future from std::async waits for its task.
    workers.push_back(std::async(std::launch::async, [&shared] {
      for (int i = 0; i < kRounds; ++i) {
        Status copy = shared;
        Status other;
        other = copy;
        // Takes over the reference of copy without changing the count. A round thus adds two
        // references, held by other and moved at its end, and releases both.
        Status moved = std::move(copy);
      }
    }));
  }
  for (std::future<void>& w : workers) {
    // The limit turns a hang into a failure message, though the futures' destructors still wait
    // for their tasks when the test returns early.
    ASSERT_EQ(w.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "copying thread did not finish";
  }
  // Read only after every worker has finished, so shared is the one holder left.
  EXPECT_EQ(StatusTestPeer::RefCount(shared), 1u);
  EXPECT_EQ(shared.error_message(), "shared");
}

// Streaming a status must give the same text as ToString(), with nothing added between it and the
// text before it.
TEST(StatusLogging, StreamsIntoALogRecordAsItsText) {
  base_logging_test::LogCapture capture;
  testing::internal::CaptureStderr();
  base_logging::LogMessage("parlon/protocol/params_view.cc", 132,
                           base_logging::ERROR)
          .stream()
      << "failed: " << NotFoundError("no such key");
  const std::string err = testing::internal::GetCapturedStderr();
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  // The record starts with the file's base name and the line, without the directories passed
  // above. The stderr copy is the same line with "native : " in front.
  EXPECT_EQ(records[0].message,
            "params_view.cc:132 failed: generic::not_found: no such key\n");
  EXPECT_EQ(err, "native : " + records[0].message);
}

}  // namespace
}  // namespace util
