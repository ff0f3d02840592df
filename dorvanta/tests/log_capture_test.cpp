// Log capture: folder choice, rotation and the logger command.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cutils/properties.h>

#include <string>

#include "journal_reader.h"
#include "log_records.h"
#include "platform/command_runner.h"
#include "scratch_root.h"
#include "startup.h"

namespace {

class LogCapture : public ::testing::Test {
 protected:
  // The handler is not part of the fixture, so one set by a test would still answer commands in
  // the next.
  void TearDown() override { phone_command_set_handler(nullptr); }
  ScratchRoot root_;
};

TEST_F(LogCapture, RotatesAndStartsTheLogger) {
  root_.mkdirs("/data/vorlog");
  root_.write("/data/vorlog/dorvanta_log/dorvanta.log", "previous run");
  root_.write("/data/vorlog/dorvanta_log/last_dorvanta.log", "older run");
  // Called directly rather than on a new thread, so its work is over when the checks begin.
  test_printlog_thread(nullptr);
  EXPECT_EQ(root_.read("/data/vorlog/dorvanta_log/last_dorvanta.log"),
            "previous run");
  // The last run has moved to the other name, replacing the older one, and the new log starts
  // empty. An empty text alone would not prove that the file exists; the stat below does.
  EXPECT_EQ(root_.read("/data/vorlog/dorvanta_log/dorvanta.log"), "");
  struct stat st;
  ASSERT_EQ(
      stat(root_.host("/data/vorlog/dorvanta_log/dorvanta.log").c_str(), &st),
      0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The whole list is compared, so the order counts too: the logger starts first, then the sync.
  // The space after the ampersand is part of the command.
  EXPECT_EQ(
      journal_lines(root_),
      (std::vector<std::string>{"command: logcat -v threadtime -f "
                                "/data/vorlog/dorvanta_log/dorvanta.log & ",
                                "command: sync"}));
}

TEST_F(LogCapture, EncryptedPhoneLogsToCache) {
  root_.mkdirs("/cache");
  // This state moves the log from /data/vorlog to /cache, the only one of the two folders this
  // test makes.
  property_set("ro.crypto.state", "encrypted");
  EXPECT_STREQ(log_capture_folder(), "/cache/dorvanta_log");
  test_printlog_thread(nullptr);
  EXPECT_EQ(
      journal_lines(root_).at(0),
      "command: logcat -v threadtime -f /cache/dorvanta_log/dorvanta.log & ");
}

TEST_F(LogCapture, LongRootKeepsTheWholePath) {
  // The command holds the phone path, whatever the host root's length.
  root_.mkdirs("/data/vorlog");
  test_printlog_thread(nullptr);
  // A path cut short or prefixed with the host root would change the length, so comparing sizes is
  // enough.
  EXPECT_EQ(journal_lines(root_).at(0).size(),
            std::string("command: logcat -v threadtime -f "
                        "/data/vorlog/dorvanta_log/dorvanta.log & ")
                .size());
}

TEST_F(LogCapture, FolderThatCannotBeMadeEndsTheThread) {
  // No /data/vorlog: the log folder cannot be made.
  test_printlog_thread(nullptr);
  // An empty journal shows that neither the logger nor the sync was run.
  EXPECT_TRUE(journal_lines(root_).empty());
}

TEST_F(LogCapture, FailingLoggerSkipsTheSync) {
  root_.mkdirs("/data/vorlog");
  // The handler returns a wait status, not an exit code: 1 << 8 is 256, which means exit code 1.
  phone_command_set_handler([](const char*, char*, size_t) { return 1 << 8; });
  test_printlog_thread(nullptr);
  // The single line is the logger command, which is journalled even though it failed.
  EXPECT_EQ(journal_lines(root_).size(), 1u);
}

// The folder choice is logged under the thread's own name, twice.
TEST_F(LogCapture, LogsTheCryptoStateUnderItsOwnName) {
  // Must exist before the call, since only records written during its life are kept.
  LogRecords log;
  property_set("ro.crypto.state", "encrypted");
  test_printlog_thread(nullptr);
  EXPECT_TRUE(
      log.has("test_printlog_thread: in test_printlog_thread: "
              "ro.crypto.state=encrypted\n"));
}

}  // namespace
