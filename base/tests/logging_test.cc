// Log records: format, priorities, both outputs, errno, FATAL.
#include "base/logging.h"

#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "base/tests/log_capture.h"

namespace {

using base_logging::LogMessage;
using base_logging_test::CapturedRecord;
using base_logging_test::LogCapture;
using testing::HasSubstr;

// Writes one record and returns what liblog and stderr received.
struct Written {
  std::vector<CapturedRecord> records;
  std::string err;
};

// Runs `write` with both outputs captured. `write` must return, so a FATAL record cannot be tested
// this way.
template <typename WriteFn>
Written Capture(WriteFn write) {
  Written out;
  // Installed before `write` runs and alive until the end, since the records are copied out of it
  // below.
  LogCapture capture;
  testing::internal::CaptureStderr();
  write();
  out.err = testing::internal::GetCapturedStderr();
  out.records = capture.records();
  return out;
}

TEST(LogRecordFormat, BaseNameLineAndTextInBothOutputs) {
  struct Case {
    const char* file;
    int line;
    const char* text;
    const char* expected_line;
  };
  // The row "dir/" has nothing after its last slash, so the base name is empty and the line starts
  // with the colon. The row with line -1 shows that the number is printed as a signed value
  // without any check, and the row with an empty text still keeps the blank after the line number.
  const Case cases[] = {
      {"parlon/protocol/params_view.cc", 132, "x", "params_view.cc:132 x\n"},
      {"/abs/path/to/exec_plan_helper.cc", 7, "two words",
       "exec_plan_helper.cc:7 two words\n"},
      {"runner.cc", -1, "no folder", "runner.cc:-1 no folder\n"},
      {"dir/", 5, "trailing slash", ":5 trailing slash\n"},
      {"parlon/a.cc", 1, "", "a.cc:1 \n"},
      // The text is an argument of the format, never the format itself.
      {"p/pct.cc", 9, "100% done %s %n %d", "pct.cc:9 100% done %s %n %d\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Written w = Capture([&] {
      // The temporary is destroyed at the end of this statement, which writes the record before
      // the captures are read.
      LogMessage(c.file, c.line, base_logging::WARNING).stream() << c.text;
    });
    // Proves that exactly one record arrived and protects the indexing below.
    ASSERT_EQ(w.records.size(), 1u);
    EXPECT_EQ(w.records[0].tag, "native");
    EXPECT_EQ(w.records[0].message, c.expected_line);
    EXPECT_EQ(w.err, std::string("native : ") + c.expected_line);
  }
}

TEST(LogRecordFormat, StreamsMixedValues) {
  // An unscoped enum without its own stream operator converts to int, so kThree appears as 3.
  enum Small { kThree = 3 };
  Written w = Capture([] {
    LogMessage("m.cc", 2, base_logging::ERROR).stream()
        << "t " << 42 << ' ' << -7L << ' ' << 2.5 << ' ' << std::string("s")
        << ' ' << kThree << ' ' << 'c';
  });
  ASSERT_EQ(w.records.size(), 1u);
  EXPECT_EQ(w.records[0].message, "m.cc:2 t 42 -7 2.5 s 3 c\n");
}

// Severity decides first: WARNING and ERROR keep their priority whatever the verbose level. The
// level counts only for INFO and for values outside the enumerators, where 1 gives DEBUG, 2 or
// more gives VERBOSE and the rest give INFO.
TEST(LogRecordPriority, SeverityAndVerboseLevelTable) {
  // Must differ from every level in the table, including the negative one, or that row would skip
  // SetVerbose.
  constexpr int kUnset = -100;
  struct Case {
    // An int, so that the table can hold values such as 7 and -1. The cast below is valid for them
    // because LogSeverity has int as its fixed underlying type.
    int severity;
    int verbose;  // kUnset: SetVerbose not called
    int priority;
  };
  const Case cases[] = {
      {base_logging::WARNING, kUnset, ANDROID_LOG_WARN},
      {base_logging::ERROR, kUnset, ANDROID_LOG_ERROR},
      {base_logging::DFATAL, kUnset, ANDROID_LOG_ERROR},
      {base_logging::WARNING, 2, ANDROID_LOG_WARN},
      {base_logging::ERROR, 1, ANDROID_LOG_ERROR},
      {base_logging::INFO, kUnset, ANDROID_LOG_INFO},
      {base_logging::INFO, 0, ANDROID_LOG_INFO},
      {base_logging::INFO, -3, ANDROID_LOG_INFO},
      {base_logging::INFO, 1, ANDROID_LOG_DEBUG},
      {base_logging::INFO, 2, ANDROID_LOG_VERBOSE},
      {base_logging::INFO, 9, ANDROID_LOG_VERBOSE},
      {7, kUnset, ANDROID_LOG_INFO},
      {-1, 1, ANDROID_LOG_DEBUG},
      {4, 2, ANDROID_LOG_VERBOSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "severity " << c.severity << " verbose " << c.verbose);
    Written w = Capture([&] {
      // A named record, because SetVerbose is called only for some rows; it is written when the
      // lambda ends.
      LogMessage record("t.cc", 1,
                        static_cast<base_logging::LogSeverity>(c.severity));
      if (c.verbose != kUnset) record.SetVerbose(c.verbose);
      record.stream() << "p";
    });
    ASSERT_EQ(w.records.size(), 1u);
    EXPECT_EQ(w.records[0].priority, c.priority);
    // The stderr line carries neither severity nor level, so it is the same for every row.
    EXPECT_EQ(w.err, "native : t.cc:1 p\n");
  }
}

TEST(LogRecordMacros, WriteOnlyWhatIsEnabled) {
  // One entry for each record that should be written; the two disabled statements have none.
  int line[6];
  // Each record's line is read on the line that writes it.
  // clang-format off
  Written w = Capture([&] {
    line[0] = __LINE__; LOG(INFO) << "info";
    line[1] = __LINE__; LOG(WARNING) << "warning";
    line[2] = __LINE__; LOG(ERROR) << "error";
    line[3] = __LINE__; LOG(DFATAL) << "debug-fatal goes on";
    // The false condition selects the void branch, so no record is constructed.
    LOG_IF(ERROR, false) << "not written";
    line[4] = __LINE__; LOG_IF(ERROR, true) << "written";
    // VLOG_IS_ON(1) asks whether 1 <= 0, so this is skipped. Level 0 below passes the same test
    // and is written at INFO priority.
    VLOG(1) << "verbose is off";
    line[5] = __LINE__; VLOG(0) << "level zero";
  });
  // clang-format on
  std::vector<std::string> got;
  for (const CapturedRecord& r : w.records) {
    // Priority and message are joined so that one comparison covers both; 4, 5 and 6 are liblog's
    // INFO, WARN and ERROR.
    got.push_back(std::to_string(r.priority) + " " + r.message);
  }
  auto at = [&](int i, const char* text) {
    return "logging_test.cc:" + std::to_string(line[i]) + " " + text + "\n";
  };
  // ElementsAre also fails on extra records, so this shows that the disabled statements did not
  // reach liblog. The two checks after it show the same for stderr.
  EXPECT_THAT(got,
              testing::ElementsAre(
                  "4 " + at(0, "info"), "5 " + at(1, "warning"),
                  "6 " + at(2, "error"), "6 " + at(3, "debug-fatal goes on"),
                  "6 " + at(4, "written"), "4 " + at(5, "level zero")));
  EXPECT_THAT(w.err, testing::Not(HasSubstr("not written")));
  EXPECT_THAT(w.err, testing::Not(HasSubstr("verbose is off")));
}

// A value whose stream form changes errno, as a value built from a failed
// system call may.
struct ClobbersErrno {};
// Sets errno in the middle of the streaming, after the record has saved the earlier value.
std::ostream& operator<<(std::ostream& os, ClobbersErrno) {
  errno = EIO;
  return os << "clobbered";
}

// Follows one errno value through a record: EDOM is set, the constructor saves it, the last
// streamed value overwrites it with EIO, and the destructor restores EDOM after both writes.
TEST(LogRecordErrno, UnchangedAroundANonFatalRecord) {
  struct Case {
    int severity;
    int verbose;
  };
  // FATAL has no row, because such a record aborts before it would restore errno.
  const Case cases[] = {
      {base_logging::INFO, 2},
      {base_logging::WARNING, 0},
      {base_logging::ERROR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.severity);
    int seen = 0;
    Written w = Capture([&] {
      errno = EDOM;
      LogMessage("e.cc", 3, static_cast<base_logging::LogSeverity>(c.severity))
              .SetVerbose(c.verbose)
              .stream()
          << "errno " << errno << " " << ClobbersErrno();
      // Read right after the record's statement, before the capture code can change errno.
      seen = errno;
    });
    EXPECT_EQ(seen, EDOM);
    ASSERT_EQ(w.records.size(), 1u);
    EXPECT_EQ(w.records[0].message,
              "e.cc:3 errno " + std::to_string(EDOM) + " clobbered\n");
  }
}

TEST(LogRecordFatalDeathTest, WritesRecordThenTerminatingAndAborts) {
  struct Case {
    const char* name;
    void (*write)();
    std::string record;
  };
  // The two rows take different ways to abort: LogMessageFatal does it in its own destructor, and
  // a LogMessage at FATAL in the base destructor. Both must produce the same output. The lone
  // percent sign in the first text would be damaged if the text were used as a format.
  const Case cases[] = {
      {"LogMessageFatal",
       [] {
         base_logging::LogMessageFatal("parlon/protocol/params_view.cc", 132)
                 .stream()
             << "boom 50%";
       },
       "params_view.cc:132 boom 50%\n"},
      {"LogMessage at FATAL",
       [] {
         LogMessage("x/fatal_site.cc", 8, base_logging::FATAL).stream()
             << "plain";
       },
       "fatal_site.cc:8 plain\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order matters: the record reaches liblog, then stderr, and only then does the closing
    // record follow.
    EXPECT_EXIT(
        {
          base_logging_test::EchoLogRecordsToStderr();
          c.write();
        },
        testing::KilledBySignal(SIGABRT),
        base_logging_test::HasTextsInOrder(
            {"[liblog 7 native] " + c.record, "native : " + c.record,
             "[liblog 7 native] terminating.\n"}));
  }
}

TEST(LogRecordFatalDeathTest, LogFatalMacroEndsTheProcess) {
  // The line number is matched as any digits, since the macro takes it from this file. The ".*"
  // has to span the stderr copy of the record, which lies between the first line and
  // "terminating".
  EXPECT_EXIT(
      {
        base_logging_test::EchoLogRecordsToStderr();
        LOG(FATAL) << "fatal " << 3;
      },
      testing::KilledBySignal(SIGABRT),
      testing::ContainsRegex("\\[liblog 7 native\\] logging_test\\.cc:[0-9]+ "
                             "fatal 3\n.*terminating"));
}

}  // namespace
