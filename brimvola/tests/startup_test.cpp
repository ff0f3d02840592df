// Start-up: service control, the process lookup, what test_Init does to the
// phone (all of it journalled), the wake-lock module, the debug mirror, the
// log capture and the signal handler.
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cutils/properties.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "debug_mirror.h"
#include "kernel_driver.h"
#include "log_capture.h"
#include "log_sink.h"
#include "scratch_root.h"
#include "service_control.h"
#include "signals.h"
#include "sleeper.h"
#include "startup.h"
#include "wake_lock.h"

namespace {

// Every wait asked of the installed sleeper lands here in order, in milliseconds, and returns at
// once. A test can therefore compare the whole wait schedule as a list, and no real time passes.
std::vector<long> g_sleeps;
void record_sleep(long ms) {
  g_sleeps.push_back(ms);
}

// getline drops a final line end without adding an empty element, and empty text gives an empty
// list. The size of the result is thus the number of journal entries, 0 for an emptied journal.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The sleeper, the wake-lock module, the kernel driver and the debug mirror keep state outside the
// fixture, so it is reset around each test. The sleeper goes back to its default in TearDown, or
// later tests in the program would skip their waits.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sleeps.clear();
    brim_set_sleeper(record_sleep);
    wake_lock_reset();
    drv_reset();
  }
  void TearDown() override {
    brim_set_sleeper(nullptr);
    wake_lock_reset();
    dbg_mirror_reset();
  }
  // Reads the file anew on each call, so a test can poll it while another thread is still adding
  // entries.
  std::vector<std::string> journal() {
    return lines_of(root_.read("/host/journal"));
  }
  ScratchRoot root_;
};

TEST_F(Startup, ServiceControlAsksInitAtMostThreeTimes) {
  // The rule makes stuck-svc keep its status whatever is asked of it, which drives the retry loop
  // to its limit.
  root_.write("/host/init-rules", "stuck-svc stuck\n");
  struct Case {
    const char* what;
    const char* service;
    const char* status;  // nullptr: init knows no such service
    bool enable;
    int result, requests;
  } cases[] = {
      {"already running", "up-svc", "running", true, 0, 0},
      {"started on request", "down-svc", "stopped", true, 0, 1},
      {"stopped on request", "run-svc", "running", false, 0, 1},
      {"never changing", "stuck-svc", "running", false, -1, 3},
      {"absent", "no-svc", nullptr, false, -1, 0},
  };
  for (const Case& c : cases) {
    LogSink log;
    // Without a status the property is left unset, which is how a service unknown to init looks to
    // the caller.
    if (c.status)
      property_set(("init.svc." + std::string(c.service)).c_str(), c.status);
    // Journal and sleeps are emptied for each case, because both are compared as totals below.
    root_.write("/host/journal", "");
    g_sleeps.clear();
    int rc =
        c.enable ? utilEnableService(c.service) : utilDisableService(c.service);
    EXPECT_EQ(rc, c.result) << c.what;
    EXPECT_EQ((int)journal().size(), c.requests) << c.what;
    // One wait of 200 ms follows each request: three requests give {200, 200, 200}, none gives an
    // empty list.
    EXPECT_EQ(g_sleeps, std::vector<long>(c.requests, 200)) << c.what;
    // Every reading is logged; after the third request none follows.
    int reads = c.requests == 3 ? 3 : c.requests + 1;
    // A request is framed by a reading before and one after it, so down-svc has 1 request and 2
    // readings. The absent service has no request but is still read once, hence 0 + 1.
    EXPECT_EQ(log.count("svc '" + std::string(c.service) + "' status = "),
              reads)
        << c.what;
  }
}

TEST_F(Startup, TheSystemServerIsFoundByItsWholeNameOnly) {
  root_.mkdirs("/proc");
  struct Entry {
    const char* name;
    const char* status;  // nullptr: a folder without a status file
  } entries[] = {
      {".hidden", "Name:\tsystem_server\n"},
      {"self", "Name:\tsystem_server\n"},
      {"200", "Name:\tsystem_server_helper\n"},
      {"201", "Name:\tmy.system_server\n"},
      {"202", nullptr},
      {"300", "Name:\tsystem_server\n"},
  };
  // Only 300 may match. The first two hold the right name in folders that are not process numbers,
  // 200 and 201 hold it as a prefix and as a suffix, and 202 has nothing to read.
  for (const Entry& e : entries) {
    root_.mkdirs(std::string("/proc/") + e.name);
    if (e.status)
      root_.write(std::string("/proc/") + e.name + "/status", e.status);
  }
  // This entry and the next must be skipped without ending the search, wherever the listing
  // happens to place them relative to 300.
  root_.write("/proc/400", "a file, not a process folder");
  root_.mkdirs("/proc/401/status");  // a status that cannot be read
  EXPECT_EQ(utilGetPidByName("system_server"), 300);
  EXPECT_EQ(utilGetPidByName("zygote"), -1);

  // Two exact matches: the first in listing order wins.
  root_.mkdirs("/proc/301");
  root_.write("/proc/301/status", "Name:\tsystem_server\n");
  // readdir gives no promise about order, so the expected process is taken from a listing of the
  // same folder instead of assuming that 300 comes before 301.
  pid_t first = -1;
  DIR* d = opendir(root_.host("/proc").c_str());
  while (struct dirent* de = readdir(d))
    if (first < 0 && (!strcmp(de->d_name, "300") || !strcmp(de->d_name, "301")))
      first = atoi(de->d_name);
  closedir(d);
  EXPECT_EQ(utilGetPidByName("system_server"), first);
}

// No /proc is made in the scratch root. The result is the same -1 as for a name that is not found;
// the log record is what tells the two apart.
TEST_F(Startup, NoProcFolderFindsNothing) {
  LogSink log;
  EXPECT_EQ(utilGetPidByName("system_server"), -1);
  EXPECT_TRUE(log.has("opendir '/proc' fail: "));
}

// Puts each service in the state opposite to the one test_Init wants: media is stopped and the
// other four run. Each of the five then costs exactly one request, which keeps the journal and the
// wait list predictable.
void lay_out_framework(const ScratchRoot& root) {
  for (const char* svc : {"bootanim", "netd", "surfaceflinger", "zygote"})
    property_set((std::string("init.svc.") + svc).c_str(), "running");
  property_set("init.svc.media", "stopped");
  root.mkdirs("/proc/1234");
  root.write("/proc/1234/status", "Name:\tsystem_server\nState:\tS\n");
  root.mkdirs("/sys/power");
  for (const char* f : {"wake_lock", "wake_unlock", "state"})
    root.write(std::string("/sys/power/") + f, "");
}

TEST_F(Startup, TakingThePhoneOverIsJournalledInOrder) {
  lay_out_framework(root_);
  EXPECT_EQ(test_Init(), 0);
  // The system server is signalled last, after zygote has stopped. 1234 is the process laid out
  // above and 15 is SIGTERM.
  EXPECT_EQ(journal(), (std::vector<std::string>{
                           "service: ctl.start media",
                           "service: ctl.stop bootanim",
                           "service: ctl.stop netd",
                           "service: ctl.stop surfaceflinger",
                           "service: ctl.stop zygote",
                           "signal: 1234 15",
                       }));
  EXPECT_EQ(root_.read("/sys/power/wake_lock"), "wl_brimvola");
  // 200 ms after each request, 100 ms after the first stops, 200 ms before
  // and after the second round (which finds everything stopped).
  EXPECT_EQ(g_sleeps,
            (std::vector<long>{200, 200, 200, 200, 100, 200, 200, 200}));
  EXPECT_EQ(test_Deinit(), 0);
  EXPECT_EQ(root_.read("/sys/power/wake_unlock"), "wl_brimvola");
}

TEST_F(Startup, AZygoteThatNeverStopsLeavesTheSystemServerAlone) {
  lay_out_framework(root_);
  // Zygote now stays running through both rounds, the condition under which no signal may be sent.
  root_.write("/host/init-rules", "zygote stuck\n");
  test_Init();
  for (const std::string& line : journal())
    EXPECT_EQ(line.find("signal:"), std::string::npos) << line;
  int zygote_stops = 0;
  for (const std::string& line : journal())
    zygote_stops += line == "service: ctl.stop zygote";
  EXPECT_EQ(zygote_stops, 6);  // three requests, twice
}

TEST_F(Startup, WakeLockFilesAndTheirFallBack) {
  root_.mkdirs("/sys/power");
  root_.mkdirs("/sys/android_power");
  root_.write("/sys/power/wake_lock", "");
  // One missing file is enough to reject the whole newer set, even though wake_lock itself exists
  // there.
  root_.write("/sys/power/state", "");  // wake_unlock is missing
  for (const char* f :
       {"acquire_partial_wake_lock", "release_wake_lock", "request_state"})
    root_.write(std::string("/sys/android_power/") + f, "");

  // acquire_wake_lock makes the first open: the older files, the usual words.
  EXPECT_EQ(acquire_wake_lock(1, "wl_test"), 7);
  EXPECT_EQ(root_.read("/sys/android_power/acquire_partial_wake_lock"),
            "wl_test");
  // The files are open by now, so this error comes from the lock number and not from opening.
  EXPECT_EQ(acquire_wake_lock(2, "wl_test"), EINVAL);
  set_screen_state(0);
  EXPECT_EQ(root_.read("/sys/android_power/request_state"), "mem");

  // set_screen_state making the first open takes the older words.
  wake_lock_reset();
  set_screen_state(1);
  EXPECT_EQ(root_.read("/sys/android_power/request_state"), "wake");
  wake_lock_reset();
  set_screen_state(0);
  EXPECT_EQ(root_.read("/sys/android_power/request_state"), "standby");
}

TEST_F(Startup, WithoutPowerFilesTheOpenErrorIsKept) {
  LogSink log;
  // The failed open is remembered and returned for acquire and release alike, and for lock numbers
  // 1 and 3.
  EXPECT_EQ(acquire_wake_lock(1, "wl_test"), ENOENT);
  EXPECT_EQ(release_wake_lock("wl_test"), ENOENT);
  EXPECT_EQ(acquire_wake_lock(3, "wl_test"), ENOENT);
  // The return value hides the failure here; the log record with error 2, which is ENOENT, is the
  // only trace.
  EXPECT_EQ(set_screen_state(1), 0);
  EXPECT_TRUE(log.has("Failed setting last user activity: g_error=2"));
}

TEST_F(Startup, TheDebugMirrorWritesOnlyWhileOn) {
  root_.mkdirs("/data");
  dbgMsg2File("D off: %d", 1);
  struct stat st;
  // While the mirror is off the file is not even created, so stat has to fail.
  EXPECT_NE(stat(root_.host("/data/brimvla.log").c_str(), &st), 0);
  dbgMsg2FileEnable(1);
  dbgMsg2File("D one %d", 1);
  dbgMsg2File("E two\n");
  dbgMsg2File("W three\r");
  dbgMsg2File("%s", std::string(5000, 'x').c_str());
  std::string text = root_.read("/data/brimvla.log");
  // A message without a line end gains "\n", while one ending in "\n" or "\r" is kept as it is.
  // The three take 8 + 6 + 8 = 22 characters, and four of the long run make 26.
  EXPECT_EQ(text.substr(0, 26), "D one 1\nE two\nW three\rxxxx");
  // The 5000 characters are cut to 4090 and closed with a line end: 22 + 4090 + 1 = 4113.
  EXPECT_EQ(text.size(), 26 - 4 + 4090 + 1u);
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(Startup, ADebugFileOverHalfAMebibyteIsEmptiedWhenOpened) {
  root_.mkdirs("/data");
  // The limit itself, 524288 bytes, is still kept; one byte more empties the file.
  for (size_t size : {(size_t)0x80000, (size_t)0x80001}) {
    // The size is looked at when the file is opened, so the mirror must be reset for the second
    // size to be judged.
    dbg_mirror_reset();
    root_.write("/data/brimvla.log", std::string(size, 'o'));
    dbgMsg2FileEnable(1);
    dbgMsg2File("D next");
    std::string text = root_.read("/data/brimvla.log");
    if (size == 0x80000) {
      EXPECT_EQ(text.size(), size + 7);
    } else {
      EXPECT_EQ(text, "D next\n");
    }
  }
  // While open it grows past the limit.
  dbgMsg2File("%s", std::string(4000, 'g').c_str());
  EXPECT_EQ(root_.read("/data/brimvla.log").size(), 7 + 4001u);
}

TEST_F(Startup, LogCaptureRunsItsTwoCommandsOnItsThread) {
  ASSERT_EQ(dbgLogcat2File(LOG_CAPTURE_PATH), 0);
  std::vector<std::string> expected = {
      "command: rm /data/logcat.log",
      "command: logcat -v time -f /data/logcat.log"};
  // The commands run on another thread, so the journal is polled for up to 1000 x 10 ms. The
  // comparison after the loop then reports the actual entries if they did not arrive.
  for (int i = 0; i < 1000 && journal() != expected; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(journal(), expected);
}

TEST_F(Startup, ASignalReleasesTheWakeLockOnceAndIsLoggedLater) {
  root_.mkdirs("/sys/power");
  for (const char* f : {"wake_lock", "wake_unlock", "state"})
    root_.write(std::string("/sys/power/") + f, "");
  // The lock is taken before the signal comes, so the power files are already open when the
  // handler has to write the release.
  acquire_wake_lock(1, "wl_brimvola");
  ASSERT_EQ(signal_install(), 0);
  // raise returns only after the handler has run on this thread, so the file can be read without
  // waiting.
  raise(SIGHUP);
  EXPECT_EQ(root_.read("/sys/power/wake_unlock"), "wl_brimvola");
  // The handler was reset: the next SIGHUP would end the program.
  struct sigaction now;
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  signal(SIGABRT, SIG_DFL);
  LogSink log;
  // The sink was created after the signal, so the record it finds can only come from this call.
  // Reporting also clears the pending signal, which is why the second call adds nothing to the
  // count.
  signal_report_pending();
  EXPECT_TRUE(log.has("On signal: 1"));
  signal_report_pending();
  EXPECT_EQ(log.count("On signal"), 1);
}

}  // namespace
