// Creating the result files at start-up.
#include <sys/stat.h>
#include <unistd.h>

#include <android/log.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "result_store.h"
#include "scratch_root.h"
#include "startup.h"

namespace {

// The expected bytes come from result_file_initial() itself, so these tests check that its output
// reaches the file. The size is passed because the records contain zero bytes.
std::string initial(uint8_t kind) {
  uint8_t bytes[RESULT_FILE_SIZE];
  result_file_initial(kind, bytes);
  return std::string((const char*)bytes, sizeof(bytes));
}

class ResultFiles : public ::testing::Test {
 protected:
  ScratchRoot root_;
};

TEST_F(ResultFiles, MissingFilesGetTheirInitialRecords) {
  root_.mkdirs("/productinfo");
  test_result_mkdir();
  EXPECT_EQ(root_.read(PCBA_RESULT_FILE), initial(1));
  EXPECT_EQ(root_.read(PHONE_RESULT_FILE), initial(0));
  EXPECT_EQ(root_.read(PCBA_RESULT_FILE)[2],
            0);  // record 0 of the PCBA file: unsupported
  struct stat st;
  ASSERT_EQ(stat(root_.host("/productinfo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);  // the folder keeps its mode
}

TEST_F(ResultFiles, ExistingFilesAreLeftAlone) {
  // Neither text is a valid 256-byte record set, so the test also shows that an existing file is
  // kept whatever its size or content.
  root_.write(PCBA_RESULT_FILE, "old pcba");
  root_.write(PHONE_RESULT_FILE, "old phone");
  test_result_mkdir();
  EXPECT_EQ(root_.read(PCBA_RESULT_FILE), "old pcba");
  EXPECT_EQ(root_.read(PHONE_RESULT_FILE), "old phone");
}

TEST_F(ResultFiles, NoFolderCreatesNothing) {
  test_result_mkdir();
  struct stat st;
  EXPECT_NE(stat(root_.host("/productinfo").c_str(), &st), 0);
}

TEST_F(ResultFiles, PcbaFailureSkipsTheWholePhoneFile) {
  // A link into a missing folder: the file is absent and cannot be made.
  root_.mkdirs("/productinfo");
  // The link itself can be made although its target folder does not exist. Opening through it
  // finds no file, and creating one fails because the folder "missing" is absent.
  ASSERT_EQ(
      symlink("missing/PCBAtest.txt", root_.host(PCBA_RESULT_FILE).c_str()), 0);
  test_result_mkdir();
  struct stat st;
  EXPECT_NE(stat(root_.host(PHONE_RESULT_FILE).c_str(), &st), 0);
}

std::mutex g_log_mutex;
std::vector<std::string> g_log;

void capture(const struct __android_logger_data*, const char* msg) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log.push_back(msg);
}

// Runs test_result_mkdir() and returns what it logged.
std::vector<std::string> mkdir_log() {
  {
    // The inner block releases the mutex before test_result_mkdir() runs. capture() takes the same
    // non-recursive mutex, so holding it across the call would deadlock on the first log line.
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log.clear();
  }
  // At VERBOSE no message is filtered out before it reaches capture(). The call returns the
  // previous threshold, which is put back below.
  int old_priority = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  __android_log_set_logger(capture);
  test_result_mkdir();
  // The stderr logger is put back before the result is read, so later log lines no longer go into
  // g_log.
  __android_log_set_logger(__android_log_stderr_logger);
  __android_log_set_minimum_priority(old_priority);
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return g_log;
}

// Matching a part of the line lets callers leave out what follows the "[", the changing error
// detail.
bool logged(const std::vector<std::string>& log, const std::string& text) {
  for (const std::string& line : log)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(ResultFiles, EachFilesCreateFailureHasItsOwnText) {
  root_.mkdirs("/productinfo");
  ASSERT_EQ(
      symlink("missing/PCBAtest.txt", root_.host(PCBA_RESULT_FILE).c_str()), 0);
  std::vector<std::string> log = mkdir_log();
  EXPECT_TRUE(logged(log, "mmitest,create /productinfo/PCBAtest.txt failed.["));
  // The PCBA file is tried first and its failure ends the run, so the other file's name must not
  // turn up.
  EXPECT_FALSE(logged(log, "wholephonetest.txt"));

  // With the first link gone the PCBA file can be created, and the second run gets as far as the
  // whole-phone file. The two texts differ in more than the path: only the PCBA one has a comma
  // after "mmitest".
  ASSERT_EQ(unlink(root_.host(PCBA_RESULT_FILE).c_str()), 0);
  ASSERT_EQ(symlink("missing/wholephonetest.txt",
                    root_.host(PHONE_RESULT_FILE).c_str()),
            0);
  log = mkdir_log();
  EXPECT_TRUE(
      logged(log, "mmitest create /productinfo/wholephonetest.txt failed.["));
  EXPECT_FALSE(logged(log, "PCBAtest.txt"));
}

}  // namespace
