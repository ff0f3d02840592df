// The whole program on a scratch phone: started as a child process with the
// fake modem, the control daemon and a key device, driven by keys, ended by
// its own reboot request. Each wait has a watchdog; the child is killed if
// it outlives the test.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cutils/properties.h>
#include <devices/sim_input.h>

#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "fake_modem.h"
#include "journal_reader.h"
#include "scratch_root.h"
#include "socket_peer.h"

namespace {

const long kWatchdogMs = 20000;
const int kKeyDown = 114, kKeySelect = 115, kKeyBack = 116, kKeyHome = 106;
const int kRootRows = 11;

long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Polls `done` until it holds or the watchdog runs out.
bool wait_until(const std::function<bool()>& done,
                long timeout_ms = kWatchdogMs) {
  long deadline = now_ms() + timeout_ms;
  while (!done()) {
    if (now_ms() > deadline) return false;
    usleep(5000);
  }
  return true;
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"/productinfo", "/cache", "/data/vorlog", "/dev",
                            "/vendor/lib/npidevice"})
      root_.mkdirs(dir);
    root_.write("/vendor/etc/PCBA.conf", "0\t1\t\n1\t1\t\n2\t1\t\n");
    property_set("persist.modem.l.enable", "1");
    property_set("ro.modem.l.count", "1");
    std::vector<std::string> channels;
    for (int n = 0; n <= 5; n++)
      channels.push_back("/dev/stty_lte" + std::to_string(n));
    std::string why;
    ASSERT_TRUE(modem_.start(channels, &why)) << why;
    keys_ = sim_input_create(0, "sim-keypad", nullptr, 0);
    ASSERT_NE(keys_, nullptr);
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);  // our own child, still running after a failure
      waitpid(pid_, nullptr, 0);
    }
    sim_input_destroy(keys_);
    control_.stop();
    modem_.stop();
  }

  void start(const std::string& cmdline) {
    root_.write("/proc/cmdline", cmdline);
    pid_ = spawn_child(DORVANTA_BIN,
                       {"PHONE_ROOT=" + root_.dir(), "PHONE_TIME_SCALE=0.05"},
                       root_.host("/host/dorvanta.stderr"));
    ASSERT_GT(pid_, 0);
  }

  long key_waits() {
    return atol(root_.read("/host/dorvanta.key-waits").c_str());
  }

  // Waits until the program waits for a key again after `seen` waits.
  bool wait_key_wait() {
    bool ok = wait_until([&] { return key_waits() > seen_; });
    seen_ = key_waits();
    return ok;
  }

  // Presses a key and waits until the program took it and waits again.
  void press(int code, bool wait_again = true) {
    sim_input_key(keys_, code, 1);
    sim_input_key(keys_, code, 0);
    if (wait_again) {
      ASSERT_TRUE(wait_key_wait()) << "no key wait after key " << code;
    }
  }

  // Moves to root row `row` (from row 0) and selects it.
  void select_root_row(int row) {
    for (int i = 0; i < row; i++) press(kKeyDown);
    press(kKeySelect, false);
  }

  // The child's exit status, or -1 when it did not end in time.
  int wait_exit() {
    int status = 0;
    bool ended =
        wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  bool journal_has(const std::string& line) {
    for (const std::string& l : journal_lines(root_))
      if (l == line) return true;
    return false;
  }

  std::vector<std::string> modem_commands() {
    std::vector<std::string> out;
    for (const FakeModemCommand& c : modem_.journal()) out.push_back(c.command);
    return out;
  }

  ScratchRoot root_;
  FakeModem modem_;
  SocketPeer control_;
  sim_input_device* keys_ = nullptr;
  pid_t pid_ = 0;
  long seen_ = 0;
};

TEST_F(ProgramRun, StartsUpAndEndsWithAFactoryReset) {
  start("console=ttyS1 quiet");
  ASSERT_TRUE(wait_key_wait()) << root_.read("/host/dorvanta.stderr");
  // Start-up ran its steps: result files, log capture, modem queries.
  EXPECT_EQ(root_.read("/productinfo/PCBAtest.txt").size(), 256u);
  EXPECT_EQ(root_.read("/productinfo/wholephonetest.txt").size(), 256u);
  EXPECT_TRUE(wait_until([&] { return journal_has("command: sync"); }));
  EXPECT_TRUE(
      journal_has("command: logcat -v threadtime -f "
                  "/data/vorlog/dorvanta_log/dorvanta.log & "));
  EXPECT_TRUE(wait_until([&] { return modem_commands().size() >= 6; }));
  EXPECT_EQ(modem_commands(),
            (std::vector<std::string>{"AT", "AT+CGMR", "AT+SGMR=1,0,3,0",
                                      "AT+SGMR=1,0,3,1", "AT+SGMR=1,0,3,3",
                                      "AT+CGSN", "AT+ZQCAPABILITY=51,0"}));

  select_root_row(kRootRows - 1);  // "< 恢复出厂设置"
  EXPECT_EQ(wait_exit(), 0) << root_.read("/host/dorvanta.stderr");
  EXPECT_EQ(
      root_.read("/cache/recovery/command"),
      std::string(
          "--wipe_data\n--locale=zh_CN\0--reason=wipe_data_via_recovery\n\0",
          60));
  EXPECT_TRUE(journal_has("reboot: reboot recovery"));
}

TEST_F(ProgramRun, RootIgnoresBackAndHomeThenReboots) {
  start("");
  ASSERT_TRUE(wait_key_wait());
  std::string pcba = root_.read("/productinfo/PCBAtest.txt");
  press(kKeyBack);
  press(kKeyHome);
  EXPECT_EQ(waitpid(pid_, nullptr, WNOHANG), 0);  // still running
  EXPECT_EQ(root_.read("/productinfo/PCBAtest.txt"), pcba);
  select_root_row(kRootRows - 2);  // "< 重启"
  EXPECT_EQ(wait_exit(), 0);
  EXPECT_TRUE(journal_has("reboot: reboot normal"));
  EXPECT_FALSE(journal_has("reboot: reboot recovery"));
}

TEST_F(ProgramRun, ModemRestartWaitsForTheModemToBeAlive) {
  // First connection: the daemon is not ready and hangs up; the second
  // sends the text in two pieces.
  control_.set_pause_ms(1000);
  control_.add_session({{"Modem Booting"}, true});
  control_.add_session({{"Modem ", "Alive"}, false});
  std::string why;
  ASSERT_TRUE(control_.start("control_modem", &why)) << why;
  start("console=ttyS1 modem=shutdown");
  ASSERT_TRUE(control_.wait_connections(2, kWatchdogMs));
  // The second session is still on its first piece: start-up must not
  // have gone on.
  EXPECT_EQ(root_.read("/host/dorvanta.key-waits"), "");
  ASSERT_TRUE(wait_key_wait()) << root_.read("/host/dorvanta.stderr");
  EXPECT_TRUE(wait_until([&] { return !modem_commands().empty(); }));
  EXPECT_EQ(control_.connections(), 2);
}

}  // namespace
