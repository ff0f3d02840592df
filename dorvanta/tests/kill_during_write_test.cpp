// A result file and the recovery command survive a kill at any point of a
// write. The writer runs in a child process of the test, which is killed
// (our own child) at each step of the replacement and at many moments in
// between; after every kill the file holds the whole old record or the whole
// new one, at its path, with its size and mode.
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/root_files.h"
#include "platform/wait_time.h"
#include "result_store.h"
#include "scratch_root.h"
#include "startup.h"
#include "test_items.h"

namespace {

const char* g_kill_at;  // the step at which the child kills itself

void kill_at_step(const char* step) {
  if (g_kill_at != NULL && strcmp(step, g_kill_at) == 0) raise(SIGKILL);
}

// One file and its writer: `write(k)` writes record k % 2 through the
// product's own path; the file starts as record 0.
struct Subject {
  const char* name;
  const char* path;
  mode_t mode;
  std::string records[2];
  std::function<void(int k)> write;
};

std::string result_record(uint8_t verdict) {
  std::string bytes(RESULT_FILE_SIZE, '\0');
  for (int i = 0; i < RESULT_RECORDS; i++) {
    bytes[4 * i + 1] = (char)i;
    bytes[4 * i + 2] = 1;
    bytes[4 * i + 3] = (char)verdict;
  }
  return bytes;
}

const std::string kOldCommand("--update_package=/cache/old.zip\n\0", 33);
const std::string kWipe(
    "--wipe_data\n--locale=zh_CN\0--reason=wipe_data_via_recovery\n\0", 60);

Subject result_file() {
  Subject s{"result file",
            PHONE_RESULT_FILE,
            0640,
            {result_record(2), result_record(1)},
            nullptr};
  s.write = [](int k) {
    // Every record passes (verdict 1) or one fails (verdict 2).
    std::string r = result_record(k % 2 ? 1 : 2);
    memcpy(g_result_store.phone_result, r.data(), RESULT_FILE_SIZE);
    pcba_phone = 0;
    write_bin(PHONE_RESULT_FILE);
  };
  return s;
}

Subject recovery_command() {
  Subject s{"recovery command",
            "/cache/recovery/command",
            RECOVERY_COMMAND_MODE,
            {kOldCommand, kWipe},
            nullptr};
  s.write = [](int k) {
    if (k % 2)
      phone_shutdown();
    else  // the older command back, the way the reset writes its own
      phone_replace_file("/cache/recovery/command", kOldCommand.data(),
                         kOldCommand.size(), RECOVERY_COMMAND_MODE,
                         PHONE_REPLACE_DURABLE);
  };
  return s;
}

class KillDuringWrite : public ::testing::TestWithParam<Subject (*)()> {
 protected:
  void SetUp() override {
    subject_ = GetParam()();
    root_.mkdirs("/productinfo");
    root_.mkdirs("/cache/recovery");
    phone_time_set_scale(0.0001);
    result_store_reset();
    reset_file();
  }
  void TearDown() override { phone_time_set_scale(0); }
  void reset_file() {
    root_.write(subject_.path, subject_.records[0]);
    chmod(root_.host(subject_.path).c_str(), subject_.mode);
  }
  // The file after a kill: one of the two records (`which` gets 0 or 1),
  // a regular file with its mode.
  void expect_whole(const std::string& when, int* which = NULL) {
    std::string now = root_.read(subject_.path);
    int found = now == subject_.records[0]   ? 0
                : now == subject_.records[1] ? 1
                                             : -1;
    EXPECT_NE(found, -1) << when << ": " << now.size() << " bytes, torn";
    if (which != NULL) *which = found;
    struct stat st;
    ASSERT_EQ(lstat(root_.host(subject_.path).c_str(), &st), 0) << when;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << when;
    EXPECT_EQ(st.st_mode & 07777, subject_.mode) << when;
  }
  ScratchRoot root_;
  Subject subject_;
};

// The child's end status; a watchdog kills a child that outlives 10 s.
int reap(pid_t pid) {
  int status = 0;
  int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
  if (pidfd >= 0) {
    struct pollfd p = {pidfd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) kill(pid, SIGKILL);
    close(pidfd);
  } else {  // no pidfd (an emulator): look every 10 ms
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
      if (waited >= 10000) kill(pid, SIGKILL);
      poll(NULL, 0, 10);
    }
    return status;
  }
  waitpid(pid, &status, 0);
  return status;
}

TEST_P(KillDuringWrite, AtEachStepTheOldRecordOrTheNewOne) {
  struct Case {
    const char* step;  // NULL: the write runs to its end
    int expected;
  } cases[] = {
      {"temp-created", 0}, {"temp-written", 0},  {"temp-synced", 0},
      {"renamed", 1},      {"folder-synced", 1}, {NULL, 1},
  };
  for (const Case& c : cases) {
    reset_file();
    pid_t pid = fork();
    if (pid == 0) {
      g_kill_at = c.step;
      phone_replace_set_step_observer(kill_at_step);
      subject_.write(1);
      _exit(0);
    }
    int status = reap(pid);
    std::string when = c.step ? std::string("killed at ") + c.step : "no kill";
    EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
              c.step != NULL)
        << when;
    int which = -1;
    expect_whole(when, &which);
    EXPECT_EQ(which, c.expected) << when;
  }
}

TEST_P(KillDuringWrite, KilledAtManyMomentsOfBackToBackWrites) {
  for (int round = 0; round < 60; round++) {
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(done[0]);
      for (int k = 1;; k++) {  // record 1, 0, 1, ... after the starting 0
        subject_.write(k);
        if (write(done[1], "w", 1) != 1) _exit(1);
      }
    }
    close(done[1]);
    // Let it finish a round-dependent number of writes, then kill it a
    // round-dependent moment into the next one.
    for (int n = 0; n < 1 + round % 3; n++) {
      struct pollfd p = {done[0], POLLIN, 0};
      char c;
      ASSERT_EQ(poll(&p, 1, 10000), 1) << "the writer stalled";
      ASSERT_EQ(read(done[0], &c, 1), 1);
    }
    for (volatile long spin = 0; spin < round * 20000L; spin = spin + 1) {
    }
    kill(pid, SIGKILL);
    reap(pid);
    close(done[0]);
    expect_whole("round " + std::to_string(round));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, KillDuringWrite,
                         testing::Values(result_file, recovery_command),
                         [](const testing::TestParamInfo<Subject (*)()>& p) {
                           return p.index == 0 ? "ResultFile"
                                               : "RecoveryCommand";
                         });

}  // namespace
