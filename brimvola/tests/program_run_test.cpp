// The whole program as a child process on a scratch phone, driven by the
// scripted engineering daemon: start-up journalled and nothing else done,
// hello, commands, a reconnect, the debug mirror. The child is killed if
// it outlives the test.
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cutils/properties.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "eng_daemon.h"
#include "scratch_root.h"

namespace {

const int kWatchdogMs = 20000;

class BrimvolaRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"/system/lib/modules", "/host/i2c", "/proc/driver",
                            "/proc/1234", "/sys/power", "/data", "/dev"})
      root_.mkdirs(dir);
    root_.write("/system/lib/modules/brimvla.ko", "image");
    root_.write("/dev/brimvla", "");
    root_.write("/host/i2c/2-1c", std::string(15, '\0') + "\x33");
    root_.write("/proc/driver/rtc", "rtc_time\t: 10:22:33\n");
    root_.write("/proc/1234/status", "Name:\tsystem_server\n");
    for (const char* f : {"wake_lock", "wake_unlock", "state"})
      root_.write(std::string("/sys/power/") + f, "");
    property_set("ro.build.version.release", "8.1.0");
    property_set("init.svc.zygote", "running");
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);  // our own child
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the program with `env` set or removed (child_process.h).
  void start(const std::vector<std::string>& env) {
    pid_ = spawn_child(BRIMVOLA_BIN, env, root_.host("/host/brimvola.stderr"));
    ASSERT_GT(pid_, 0);
  }
  void start_on_root() {
    start({"PHONE_ROOT=" + root_.dir(), "PHONE_TIME_SCALE=0.01"});
  }

  std::vector<std::string> journal() {
    std::vector<std::string> lines;
    std::istringstream in(root_.read("/host/journal"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  ScratchRoot root_;
  pid_t pid_ = 0;
};

TEST_F(BrimvolaRun, WithoutAPhoneRootItRefusesToStart) {
  start({"PHONE_ROOT", "PHONE_TIME_SCALE"});
  int status = 0;
  ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
  pid_ = 0;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(root_.read("/host/brimvola.stderr").find("PHONE_ROOT"),
            std::string::npos);
}

TEST_F(BrimvolaRun, ServesTheDaemonAfterTakingThePhoneOver) {
  EngDaemon d;
  std::string why, hello;
  ASSERT_TRUE(d.listen(ENG_SOCKET_NAME, &why)) << why;
  start_on_root();
  ASSERT_TRUE(d.accept(kWatchdogMs, &hello));
  EXPECT_EQ(hello, "ImBrimvola");

  EngReply r;
  ASSERT_TRUE(d.request(0, std::string(1, '\0'), kWatchdogMs, &r));
  EXPECT_EQ(r.payload, "Brimvola Version: BrimVola for android 8.1.0 v0.3.1");
  ASSERT_TRUE(
      d.request(17, std::string("\x1c\x0f\x02\x01", 4), kWatchdogMs, &r));
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.payload, std::string("\x00\x33", 2));
  ASSERT_TRUE(d.request(23, "\x01", kWatchdogMs, &r));
  EXPECT_EQ(r.count, 0);
  ASSERT_TRUE(d.request(4, "", kWatchdogMs, &r));
  EXPECT_EQ(r.count, -1);

  // The debug mirror, switched on by command 0.
  ASSERT_TRUE(d.request(0, "\x01", kWatchdogMs, &r));
  ASSERT_TRUE(d.request(3, "\x07", kWatchdogMs, &r));
  EXPECT_EQ(r.payload, "\x02");
  std::string mirror = root_.read("/data/brimvla.log");
  EXPECT_NE(mirror.find("D skd_test_result(): data[0] = 0x7\n"),
            std::string::npos)
      << mirror;

  // A new connection after the daemon closes: state survives.
  d.close_connection();
  ASSERT_TRUE(d.accept(kWatchdogMs, &hello));
  EXPECT_EQ(hello, "ImBrimvola");
  ASSERT_TRUE(
      d.request(17, std::string("\x1c\x0f\x02\x01", 4), kWatchdogMs, &r));
  EXPECT_EQ(r.count, 2);

  // Start-up asked for all of it, and did none of it to the host.
  std::vector<std::string> j = journal();
  for (const char* line : {"service: ctl.stop zygote", "signal: 1234 15",
                           "module-load: /system/lib/modules/brimvla.ko ",
                           "command: rm /data/logcat.log",
                           "command: logcat -v time -f /data/logcat.log"})
    EXPECT_NE(std::find(j.begin(), j.end(), line), j.end()) << line;
  EXPECT_EQ(root_.read("/sys/power/wake_lock"), "wl_brimvola");
}

}  // namespace
