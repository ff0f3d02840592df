// Reboot and factory reset: the recovery command file and the reboot request.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "journal_reader.h"
#include "platform/wait_time.h"
#include "scratch_root.h"
#include "startup.h"
#include "test_items.h"

namespace {

// The length 60 is given because the text holds NUL bytes: built from the pointer alone, the
// string would end after zh_CN. The count takes in the last written NUL, so the file must end with
// it too.
const std::string kCommand(
    "--wipe_data\n--locale=zh_CN\0--reason=wipe_data_via_recovery\n\0", 60);

int g_returned = 0;

class PowerActions : public ::testing::Test {
 protected:
  void SetUp() override {
    phone_time_set_scale(0.01);
    g_returned = 0;
    // The lambda captures nothing, so the counter sits at namespace scope and SetUp has to zero it
    // for each test.
    power_request_returned = [] { g_returned++; };
  }
  void TearDown() override {
    power_request_returned = nullptr;
    phone_time_set_scale(0);
  }
  // The mask 07777 keeps the setuid, setgid and sticky bits, so a stray one would also fail the
  // comparison.
  mode_t mode_of(const std::string& phone) {
    struct stat st;
    EXPECT_EQ(stat(root_.host(phone).c_str(), &st), 0) << phone;
    return st.st_mode & 07777;
  }
  ScratchRoot root_;
};

TEST_F(PowerActions, FactoryResetWritesTheRecoveryCommandAndReboots) {
  root_.mkdirs("/cache");
  EXPECT_EQ(phone_shutdown(),
            -1);  // the reboot came back: only the stand-in does that
  EXPECT_EQ(root_.read("/cache/recovery/command"), kCommand);
  EXPECT_EQ(mode_of("/cache/recovery"), 0770u);
  EXPECT_EQ(mode_of("/cache/recovery/command"), 0600u);
  EXPECT_EQ(journal_lines(root_),
            std::vector<std::string>{"reboot: reboot recovery"});
  EXPECT_EQ(g_returned, 1);
}

TEST_F(PowerActions, SecondResetLeavesExactlyTheCommand) {
  // The old file is longer than the command: without truncation, 140 of its 200 bytes would stay
  // behind the new 60. Its mode 0666 shows that an existing file is tightened to 0600 as well.
  root_.write("/cache/recovery/command", std::string(200, 'o'));
  chmod(root_.host("/cache/recovery/command").c_str(), 0666);
  phone_shutdown();
  EXPECT_EQ(root_.read("/cache/recovery/command"), kCommand);
  EXPECT_EQ(mode_of("/cache/recovery/command"), 0600u);
}

TEST_F(PowerActions, ResetWithoutCacheFailsAndDoesNotReboot) {
  // With a plain file at /cache, no folder can be made below it. The failure has to stop the reset
  // before the reboot request.
  root_.write("/cache", "a file where the folder should be");
  EXPECT_EQ(phone_shutdown(), -1);
  EXPECT_TRUE(journal_lines(root_).empty());
  EXPECT_EQ(g_returned, 0);
}

TEST_F(PowerActions, RebootAsksForANormalRestart) {
  EXPECT_EQ(phone_reboot(), -1);
  EXPECT_EQ(journal_lines(root_),
            std::vector<std::string>{"reboot: reboot normal"});
  EXPECT_EQ(g_returned, 1);
}

}  // namespace
