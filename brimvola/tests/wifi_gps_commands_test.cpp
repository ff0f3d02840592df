// Commands 16 (Wi-Fi scan through the fake supplicant) and 22 (GPS through
// the fake module), through the dispatcher with their exact reply bytes.
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <hardware/host_hal.h>

#include "command_table.h"
#include "dispatch_request.h"
#include "fake_gps.h"
#include "gps_control.h"
#include "hex_text.h"
#include "log_sink.h"
#include "sleeper.h"
#include "wifi_fixture.h"
#include "wifi_scan.h"

using hex_text::of;

namespace {

// The scan counts this line too, but does not keep it as a row or as an access point.
const char kHeader[] = "bssid / frequency / signal level / flags / ssid\n";

// The number i shows in three fields, so a reply can be traced to its line: ap_line(10) has a
// BSSID ending in 0a, level -50 and the SSID net10.
std::string ap_line(int i) {
  char bssid[32];
  snprintf(bssid, sizeof bssid, "02:00:00:00:00:%02x", i);
  return std::string(bssid) + "\t2412\t-" + std::to_string(40 + i) +
         "\t[ESS]\tnet" + std::to_string(i) + "\n";
}

class WifiCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Waits shrink to a thousandth, so the scan's pauses hardly take any time. TearDown puts the
    // scale back for the other tests.
    phone_time_set_scale(0.001);
    test_table_clear();
    test_register_builtins();
    wifi_scan_reset();
  }
  void TearDown() override {
    wifi_scan_reset();
    test_table_clear();
    phone_time_set_scale(0);
  }
  // Wi-Fi up and one scan answered with `results`.
  void scan(const std::string& results) {
    // The answer has to be in place before the scan command is sent, because the results are
    // fetched within that command.
    phone_.fake().set_reply("IFNAME=wlan0 SCAN_RESULTS", results);
    ASSERT_EQ(dispatch(request(16, "\x02")).count, 0);
  }
  void open() {
    // The fake supplicant must be listening before sub-command 1 connects to it.
    phone_.start_fake();
    ASSERT_EQ(dispatch(request(16, "\x01")).count, 0);
  }

  ScratchRoot root_;
  // Built from root_, so it must stay declared after it: members are constructed in this order and
  // destroyed in reverse.
  WifiPhone phone_{root_};
};

TEST_F(WifiCommand, TwentyFiveLinesKeepFourteenRowsAndReportTenAccessPoints) {
  open();
  std::string results = kHeader;
  for (int i = 1; i <= 24; i++) results += ap_line(i);
  scan(results);
  // The line count covers the header and all 24 access points, although fewer rows are stored.
  EXPECT_EQ(wifi_scan.lines, 25);
  std::string line14 = ap_line(14);
  line14.pop_back();
  // Index 13 holds access point 14, so the header takes no row. Rows are stored without their line
  // end, hence the pop_back.
  EXPECT_EQ(wifi_scan.rows[13], line14);
  Reply macs = dispatch(request(16, "\x03"));
  // Ten access points of six address bytes each; access points 11 to 14 have rows but are not
  // reported.
  ASSERT_EQ(macs.count, 60);
  std::string want;
  for (int i = 1; i <= 10; i++)
    want += std::string("\x02\0\0\0\0", 5) + (char)i;
  EXPECT_EQ(of(macs.bytes), of(want));
  Reply levels = dispatch(request(16, "\x05"));
  ASSERT_EQ(levels.count, 100);
  // Each entry is six address bytes and the level as a 32-bit number, low byte first: -41 is d7 ff
  // ff ff.
  EXPECT_EQ(of(levels.bytes.substr(0, 10)), "02 00 00 00 00 01 d7 ff ff ff");
  // The tenth entry starts at 9 x 10 = 90, and its level -50 is ce ff ff ff.
  EXPECT_EQ(of(levels.bytes.substr(90, 10)), "02 00 00 00 00 0a ce ff ff ff");
  EXPECT_EQ(dispatch(request(16, "\x04")).count, 0);
  // SCAN_RESULTS appears once, so the two lists above were answered from the stored scan and not
  // by asking the supplicant again.
  EXPECT_EQ(phone_.fake().commands(),
            (std::vector<std::string>{
                "ATTACH", "IFNAME=wlan0 REMOVE_NETWORK all",
                "IFNAME=wlan0 SCAN", "IFNAME=wlan0 SCAN_RESULTS"}));
}

TEST_F(WifiCommand, ScanLinesParseIntoBoundedRecords) {
  open();
  const std::string long_ssid(200, 's');
  struct Case {
    const char* what;
    std::string results;
    // This is the byte count of the address list, -1 when the scan holds no access point. The
    // level list has four more bytes per entry, so 6 goes with 10.
    int mac_count;
    std::string macs, levels;  // hex
  } cases[] = {
      {"the header alone", kHeader, -1, "", ""},
      {"an empty reply", "", -1, "", ""},
      {"tab-separated fields",
       std::string(kHeader) + "00:11:22:aa:bb:cc\t2412\t-45\t[ESS]\tlab\n", 6,
       "00 11 22 aa bb cc", "00 11 22 aa bb cc d3 ff ff ff"},
      {"seven MAC pieces",
       std::string(kHeader) + "01:02:03:04:05:06:07\t2412\t-1\t[ESS]\tx\n", 6,
       "01 02 03 04 05 06", "01 02 03 04 05 06 ff ff ff ff"},
      {"a 41-character BSSID field",
       std::string(kHeader) +
           "0a:0b:0c:0d:0e:0f:10:11:12:13:14:15:16:17\t5180\t-70\t[ESS]\tx\n",
       6, "0a 0b 0c 0d 0e 0f", "0a 0b 0c 0d 0e 0f ba ff ff ff"},
      {"an over-long SSID, a short BSSID",
       std::string(kHeader) + "aa:bb\t2437\t-50\t[WPA2]\t" + long_ssid + "\n",
       6, "aa bb 00 00 00 00", "aa bb 00 00 00 00 ce ff ff ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scan(c.results);
    Reply macs = dispatch(request(16, "\x03"));
    EXPECT_EQ(macs.count, c.mac_count);
    EXPECT_EQ(of(macs.bytes), c.macs);
    Reply levels = dispatch(request(16, "\x05"));
    EXPECT_EQ(levels.count, c.mac_count < 0 ? -1 : 10);
    EXPECT_EQ(of(levels.bytes), c.levels);
  }
  // The records still hold the last case of the loop. The SSID of 200 characters was cut to 63,
  // which leaves room for the terminating zero in 64 bytes.
  EXPECT_EQ(std::string(wifi_scan.aps[0].ssid), long_ssid.substr(0, 63));

  // A row longer than its 200 bytes is cut at 199 characters.
  scan(std::string(kHeader) + std::string(300, 'r') + "\n");
  EXPECT_EQ(strlen(wifi_scan.rows[0]), 199u);
}

TEST_F(WifiCommand, FailuresAndOtherSubCommands) {
  // Before any scan the lists are empty; a scan without a connection fails.
  EXPECT_EQ(dispatch(request(16, "\x03")).count, -1);
  EXPECT_EQ(dispatch(request(16, "\x05")).count, -1);
  {
    LogSink log;
    // Nothing was opened in this test, so the scan has no connection to send its command on.
    EXPECT_EQ(dispatch(request(16, "\x02")).count, -1);
    EXPECT_TRUE(log.has("wifi_command failed ret= -1"));
  }
  // An unknown sub-command counts as success here, unlike command 22, which answers -1.
  EXPECT_EQ(dispatch(request(16, "\x07")).count, 0);
  // The driver that does not load.
  phone_command_set_handler([](const char* cmd, char*, size_t) -> int {
    // 1 << 8 is the wait status of a process that exited with code 1, so loading the driver looks
    // like a command that ran and failed.
    return strncmp(cmd, "insmod ", 7) == 0 ? 1 << 8 : -2;
  });
  EXPECT_EQ(dispatch(request(16, "\x01")).count, -1);
  // The handler is shared by the whole program and would make later tests fail to load the driver.
  phone_command_set_handler(nullptr);
}

// --- GPS

// Runs one real wait at once, after giving a test a look at it.
std::function<void()> g_on_sleep;
// The requested time is ignored, so the program's wait loops run through without delay. The hook
// runs on the thread that asked to wait, which lets a test change things between two checks of a
// loop.
void test_sleep(long) {
  if (g_on_sleep) g_on_sleep();
}

class GpsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    test_table_clear();
    test_register_builtins();
    gps_state_reset();
    brim_set_sleeper(test_sleep);
  }
  void TearDown() override {
    // The order matters: the module is closed, then its worker is awaited, and only then is the
    // fake taken away. Removing it earlier could leave the worker calling into a module that is
    // gone.
    dispatch(request(22, "\x04"));
    wait_worker_ended();
    fake_gps::uninstall();
    gps_state_reset();
    brim_set_sleeper(nullptr);
    g_on_sleep = nullptr;
    test_table_clear();
  }
  void install(const fake_gps_script& script) { fake_gps::install(script); }
  static bool worker_running() {
    // The worker thread changes this state, so it is read under its mutex, here and in flags().
    pthread_mutex_lock(&gps_state.mutex);
    bool running = gps_state.worker_running;
    pthread_mutex_unlock(&gps_state.mutex);
    return running;
  }
  static int flags() {
    pthread_mutex_lock(&gps_state.mutex);
    int f = gps_state.flags;
    pthread_mutex_unlock(&gps_state.mutex);
    return f;
  }
  // Watchdog: 10 s.
  static bool wait_until(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      // This is a real sleep and not one through the installed sleeper, so polling gives the
      // worker time and does not trigger g_on_sleep.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  static void wait_worker_ended() {
    ASSERT_TRUE(wait_until([] { return !worker_running(); }));
  }
  static bool has_call(const std::string& op) {
    // The calls are matched by their whole text, so an operation with an argument has to be given
    // with it.
    for (const std::string& c : fake_gps::calls())
      if (c == op) return true;
    return false;
  }
  ScratchRoot root_;
};

TEST_F(GpsCommand, OpenStartReportAndClose) {
  install(fake_gps_script());
  EXPECT_EQ(dispatch(request(22, "\x01")).count, 0);
  // The open command returns before init has finished on the worker, so the flag is only settled
  // once the worker has ended.
  wait_worker_ended();
  EXPECT_EQ(flags(), GPS_FLAG_INITIALISED);
  EXPECT_EQ(dispatch(request(22, "\x01")).count, 0) << "already open";
  EXPECT_EQ(dispatch(request(22, "\x02")).count, 0);
  // With -1 as the count, the number of satellites is that of the list, here three.
  ASSERT_TRUE(fake_gps::send_report({false, -1, {40.7f, 35.2f, 20.9f}}));
  Reply count = dispatch(request(22, "\x03"));
  EXPECT_EQ(count.count, 1);
  EXPECT_EQ(of(count.bytes), "03");
  Reply snr = dispatch(request(22, "\x05"));
  EXPECT_EQ(snr.count, 4);
  // The count comes first, then one byte per satellite with its fraction cut off: 40.7 gives 40
  // (28), 35.2 gives 35 (23) and 20.9 gives 20 (14).
  EXPECT_EQ(of(snr.bytes), "03 28 23 14");
  EXPECT_EQ(dispatch(request(22, "\x04")).count, 0);
  // There is a single open although sub-command 1 was sent twice. Aiding data is deleted before
  // the start, because the start was asked for after init had finished.
  EXPECT_EQ(fake_gps::calls(), (std::vector<std::string>{
                                   "open", "init", "delete_aiding_data 65535",
                                   "start", "stop", "cleanup"}));
  EXPECT_EQ(dispatch(request(22, "\x09")).count, -1);
  // The module is handed this table, and the size field is how the GPS interface states which
  // layout it has.
  EXPECT_EQ(sGpsCallbacks.size, sizeof(GpsCallbacks));
}

TEST_F(GpsCommand, SatelliteReportsAreClampedToTheList) {
  install(fake_gps_script());
  ASSERT_EQ(dispatch(request(22, "\x01")).count, 0);
  wait_worker_ended();
  std::vector<float> sky(GNSS_MAX_SVS, 30.5f);
  // The report claims 200 satellites while the list holds GNSS_MAX_SVS, so the claim has to be cut
  // to 64, which is hex 40.
  ASSERT_TRUE(fake_gps::send_report({false, 200, sky}));
  EXPECT_EQ(of(dispatch(request(22, "\x03")).bytes), "40");
  Reply snr = dispatch(request(22, "\x05"));
  ASSERT_EQ(snr.count, 65);
  // One count byte and 64 values, with 30.5 cut to 30.
  EXPECT_EQ(snr.bytes, std::string(1, 64) + std::string(64, 30));
  // A missing report leaves the last one; a count of 0 reports none.
  {
    LogSink log;
    ASSERT_TRUE(fake_gps::send_report({true, -1, {}}));
    EXPECT_TRUE(log.has("Asserted"));
  }
  EXPECT_EQ(of(dispatch(request(22, "\x03")).bytes), "40");
  // The list has a value, but the count of 0 wins and the reply is the count byte alone.
  ASSERT_TRUE(fake_gps::send_report({false, 0, {1.0f}}));
  EXPECT_EQ(of(dispatch(request(22, "\x05")).bytes), "00");
  // Values no int holds: not a number is 0, beyond int its end.
  ASSERT_TRUE(fake_gps::send_report({false, -1, {NAN, 1e10f, -3.5f}}));
  // Values go to int first and then keep their low byte: 1e10 stops at the largest int,
  // 0x7fffffff, and gives ff, while -3.5 becomes -3 and gives fd.
  EXPECT_EQ(of(dispatch(request(22, "\x05")).bytes), "03 00 ff fd");
}

TEST_F(GpsCommand, StartAndStopBeforeInitAreCarriedOutByTheWorker) {
  struct Case {
    const char* what;
    const char* asked;  // while init waits: 's' start (sub 2), 'p' gpsStop
    std::vector<std::string> calls;  // of the module, once the worker ended
  } cases[] = {
      {"start", "s", {"open", "init", "start"}},
      {"stop", "p", {"open", "init", "stop"}},
      {"start, then stop", "sp", {"open", "init", "stop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake_gps_script held;
    // Init is held inside the module, so the requests below surely arrive while it is unfinished
    // and can only be noted for the worker.
    held.hold_init = true;
    install(held);
    ASSERT_EQ(dispatch(request(22, "\x01")).count, 0);
    // Waiting for the call, and not just for the thread, makes sure that the worker has reached
    // init before anything is asked.
    ASSERT_TRUE(wait_until([] { return has_call("init"); }));
    for (const char* a = c.asked; *a; a++) {
      if (*a == 's')
        EXPECT_EQ(dispatch(request(22, "\x02")).count, 0);
      else
        EXPECT_EQ(gpsStop(), 0);  // only requested
    }
    fake_gps::release_init();
    wait_worker_ended();
    // A later request replaces an earlier one, so "sp" ends in a lone stop. A start carried out by
    // the worker comes without delete_aiding_data, unlike one asked for after init.
    EXPECT_EQ(fake_gps::calls(), c.calls);
    EXPECT_EQ(flags(), GPS_FLAG_INITIALISED);
    // The next case installs a fresh module and needs an open that really opens, not one that
    // finds the state already open.
    gpsClose();
  }
}

TEST_F(GpsCommand, FailuresOfTheModule) {
  // Without a module, or with its device or interface missing: -1.
  EXPECT_EQ(dispatch(request(22, "\x01")).count, -1);
  // Start has no interface to call or to wait for, so it fails instead of being noted as pending.
  EXPECT_EQ(dispatch(request(22, "\x02")).count, -1) << "nothing to start";
  fake_gps_script no_device;
  no_device.open_fails = true;
  install(no_device);
  // Called directly, gpsOpen tells a missing device or interface apart as -2; the command above
  // gives -1.
  EXPECT_EQ(gpsOpen(), -2);
  fake_gps_script no_interface;
  no_interface.no_interface = true;
  install(no_interface);
  EXPECT_EQ(gpsOpen(), -2);

  // Init fails: flag 2, a later start stays pending, no satellites.
  fake_gps_script bad_init;
  bad_init.init_status = -5;
  install(bad_init);
  LogSink log;
  // Opening still succeeds, since init runs on the worker afterwards. Its failure shows only in
  // the flags and the log.
  ASSERT_EQ(dispatch(request(22, "\x01")).count, 0);
  wait_worker_ended();
  EXPECT_EQ(flags(), GPS_FLAG_INIT_FAILED);
  EXPECT_TRUE(log.has("gps interface init error: "));
  // The start is accepted as a request, but the list of calls below shows that the module was not
  // asked to start.
  EXPECT_EQ(dispatch(request(22, "\x02")).count, 0);
  EXPECT_EQ(of(dispatch(request(22, "\x03")).bytes), "00");
  EXPECT_EQ(fake_gps::calls(), (std::vector<std::string>{"open", "init"}));
}

TEST_F(GpsCommand, CloseWaitsForTheWorkerBeforeCleanup) {
  fake_gps_script held;
  held.hold_init = true;
  install(held);
  ASSERT_EQ(dispatch(request(22, "\x01")).count, 0);
  ASSERT_TRUE(wait_until([] { return has_call("init"); }));
  // The first of close's checks lets init end.
  int sleeps = 0;
  // Runs inside gpsClose, on this thread. It releases init and waits for the worker to end, so the
  // next check of the loop finds it gone and exactly one sleep is counted.
  g_on_sleep = [&sleeps] {
    if (sleeps++ == 0) {
      fake_gps::release_init();
      wait_until([] { return !worker_running(); });
    }
  };
  LogSink log;
  EXPECT_EQ(gpsClose(), 0);
  EXPECT_EQ(sleeps, 1);
  EXPECT_TRUE(log.has("gps thread is running..."));
  // Cleanup comes after init has returned, which is the order that the wait inside gpsClose
  // protects.
  EXPECT_EQ(fake_gps::calls(),
            (std::vector<std::string>{"open", "init", "cleanup"}));

  // A worker still in init after every check: close goes on, and the
  // worker leaves the closed state alone when init returns.
  install(held);
  // Without the hook nobody releases init, and the sleeps return at once, so gpsClose uses up its
  // checks while the worker is still held.
  g_on_sleep = nullptr;
  ASSERT_EQ(gpsOpen(), 0);
  ASSERT_TRUE(wait_until([] { return has_call("init"); }));
  EXPECT_EQ(gpsClose(), 0);
  // The mark is cleared by gpsClose itself: init is released only on the next line, so the thread
  // is still in the module at this point.
  EXPECT_FALSE(worker_running());
  fake_gps::release_init();
  ASSERT_TRUE(wait_until([] { return fake_gps::threads_created() == 1; }));
  EXPECT_EQ(flags(), 0);
}

}  // namespace
