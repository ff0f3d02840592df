/*
 * Runs the GPS item against a fake receiver module that delivers scripted satellite reports. Some
 * tests open the receiver directly, send single reports and read the shared state they leave;
 * others run the whole item on its own thread and compare its return value with the stored
 * verdict. The fake has to be installed before the receiver is opened, and because the program
 * keeps the opened interface between runs, the fixture resets that state around each test.
 */
#include <math.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fake_gps.h"
#include "gps_test.h"
#include "journal_reader.h"
#include "radio_fixture.h"
#include "test_items.h"
#include "wait_watch.h"

namespace {

// Builds a report from signal values. With num_svs left at -1 the satellite count follows the
// list; another value claims a different count, such as 70 for three values.
fake_gps_report sky(std::vector<float> c_n0, int num_svs = -1) {
  fake_gps_report r;
  r.c_n0 = std::move(c_n0);
  r.num_svs = num_svs;
  return r;
}

class GpsItem : public RadioItemTest {
 protected:
  void SetUp() override {
    RadioItemTest::SetUp();
    // Shortens the item's waits: the worker's time-out, 3.1 s at a scale of 0.1, becomes about 0.3
    // s.
    phone_time_set_scale(0.01);
    root_.write("/sys/power/wake_lock", "");
    root_.write("/sys/power/wake_unlock", "");
    // The receiver's relative log path counts from the working folder,
    // which is the phone root in a run.
    ASSERT_NE(getcwd(cwd_, sizeof(cwd_)), nullptr);
    ASSERT_EQ(chdir(root_.dir().c_str()), 0);
    gps_test_reset();
  }
  void TearDown() override {
    gps_test_reset();
    fake_gps::uninstall();
    // The working folder belongs to the whole process, so it has to be restored for the tests that
    // follow.
    EXPECT_EQ(chdir(cwd_), 0);
    RadioItemTest::TearDown();
  }

  // The worker's rule applied to the state the last report left.
  static int passes() {
    // Count and values are copied under one lock, so they belong to the same report; the rule then
    // runs on the copy with the lock released.
    pthread_mutex_lock(&gps_test_state.sv_lock);
    int count = gps_test_state.count;
    int snr[GPS_MAX_SNR];
    memcpy(snr, gps_test_state.snr, sizeof(snr));
    pthread_mutex_unlock(&gps_test_state.sv_lock);
    return gps_satellites_pass(count, snr);
  }
  static int count() {
    pthread_mutex_lock(&gps_test_state.sv_lock);
    int n = gps_test_state.count;
    pthread_mutex_unlock(&gps_test_state.sv_lock);
    return n;
  }

  // Runs the test on a thread of its own; the returned future gives its
  // verdict.
  std::future<int> run_test() {
    // launch::async starts the thread at once. The future's destructor waits for the thread, so a
    // test that never returns blocks here even after a failed check.
    return std::async(std::launch::async, test_gps_start);
  }

  char cwd_[4096];
};

TEST_F(GpsItem, SatelliteReportsAndTheWorkersRule) {
  fake_gps::install(fake_gps_script());
  ASSERT_EQ(gpsOpen(), 0);
  // A pass needs at least four satellites and one value above 34 after cutting to int: 35.0
  // passes, 34.9 becomes 34 and does not. The cases share one open receiver without a reset, so
  // each starts from the state the last one left. In the shorter report the old 45 lies beyond the
  // new count of 4 and must not be considered.
  struct Case {
    const char* what;
    std::vector<fake_gps_report> reports;
    int count;
    int pass;
  } cases[] = {
      {"three strong satellites", {sky({50, 50, 50})}, 3, 0},
      {"four, one at 35", {sky({20, 35.0f, 20, 20})}, 4, 1},
      {"four at 34", {sky({34, 34, 34, 34})}, 4, 0},
      {"34.9 is taken as 34", {sky({34.9f, 34.9f, 20, 20})}, 4, 0},
      {"five, only the fifth above 34", {sky({10, 10, 10, 10, 40})}, 5, 1},
      {"a shorter report hides older values",
       {sky({10, 10, 10, 10, 10, 45}), sky({10, 10, 10, 10})},
       4,
       0},
      {"a count beyond the list is clamped", {sky({20, 20, 20}, 70)}, 64, 0},
      {"values no int holds: not a number is 0, infinity int's end",
       {sky({NAN, -INFINITY, 20, INFINITY})},
       4,
       1},
      {"not a number is no strong satellite",
       {sky({NAN, NAN, NAN, NAN})},
       4,
       0},
      {"a missing report changes nothing",
       {sky({40, 40, 40, 40}),
        [] {
          fake_gps_report r;
          r.null_report = true;
          return r;
        }()},
       4,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fake_gps_report& r : c.reports)
      ASSERT_TRUE(fake_gps::send_report(r));
    EXPECT_EQ(count(), c.count);
    // The pretest's counter follows the clamped count, so it reads 64 and not 70 for the oversized
    // report.
    EXPECT_EQ(sPreTest.load(), c.count);
    EXPECT_EQ(passes(), c.pass);
  }
  // The module's thread came from the program's callback, and the wake
  // lock was taken and released around each report.
  EXPECT_EQ(fake_gps::threads_created(), 1);
  EXPECT_EQ(root_.read("/sys/power/wake_lock"), "gps_native_test");
  EXPECT_EQ(root_.read("/sys/power/wake_unlock"), "gps_native_test");
}

TEST_F(GpsItem, GoodSkyPassesAndNoSkyFailsAtTheTimeOut) {
  fake_gps_script good;
  // Five satellites, three of them above 34, repeated every 20 ms until the worker has seen enough
  // to pass.
  good.repeat = {sky({41, 38, 36, 30, 28})};
  good.interval_ms = 20;
  fake_gps::install(good);
  EXPECT_EQ(run_test().get(), 1);
  EXPECT_EQ(stored(23), 1);

  fake_gps::set_script(fake_gps_script());  // no satellites at all
  EXPECT_EQ(run_test().get(), 2);
  EXPECT_EQ(stored(23), 2);
  // Neither "open" nor "init" appears: the second run reuses the interface that the first one
  // obtained.
  EXPECT_EQ(fake_gps::calls(),
            (std::vector<std::string>{"start", "stop"}));  // init was kept
}

TEST_F(GpsItem, OperatorAnswerEndsTheTest) {
  fake_gps::install(fake_gps_script());
  phone_time_set_scale(0.1);  // the worker would wait its 3.1 s
  WaitWatch watch;
  // The wait counter is read before the test starts; read afterwards, it might already include the
  // button wait, and before + 1 would never come.
  unsigned long before = watch.now();
  auto verdict = run_test();
  ASSERT_TRUE(watch.until(before + 1));  // the button wait has begun
  key_queue_push(KEY_CODE_POWER);
  // The limit turns a lost key into a failed check here rather than an unexplained wait in get().
  ASSERT_EQ(verdict.wait_for(std::chrono::seconds(10)),
            std::future_status::ready);
  EXPECT_EQ(verdict.get(), 2);
  EXPECT_EQ(stored(23), 2);
}

TEST_F(GpsItem, OpenKeepsTheInterfaceAndThePretestReadsTheLastReport) {
  root_.write("/data/gps_outdirfile.txt", "old");
  fake_gps::install(fake_gps_script());
  ASSERT_EQ(gpsOpen(), 0);
  // Opening the receiver removes the output file of an earlier run.
  EXPECT_NE(access(root_.host("/data/gps_outdirfile.txt").c_str(), F_OK), 0);
  ASSERT_TRUE(fake_gps::send_report(sky({30})));
  // The pretest is more lenient than the worker: a single satellite at 30 is enough, though the
  // worker's rule would fail it.
  EXPECT_EQ(test_gps_pretest(), 1);
  EXPECT_EQ(stored(23), 1);

  EXPECT_EQ(gpsOpen(), 0);  // already enabled: nothing happens
  EXPECT_EQ(sPreTest.load(), 1);
  gpsClose();
  EXPECT_EQ(gpsOpen(), 0);  // a fresh open forgets the last report
  EXPECT_EQ(test_gps_pretest(), 2);
  // "open" and "init" occur once although the receiver was started twice: closing only stops it
  // and keeps the interface.
  EXPECT_EQ(fake_gps::calls(), (std::vector<std::string>{
                                   "open", "init", "start", "stop", "start"}));
  std::vector<std::string> journal = journal_lines(root_);
  // Two clean-ups for three gpsOpen calls, as the call on an already enabled receiver does
  // nothing.
  EXPECT_EQ(
      std::count(journal.begin(), journal.end(), "command: rm /data/gps/log/*"),
      2);
}

TEST_F(GpsItem, UnreachableReceiverEndsTheTestWithoutAVerdict) {
  struct Case {
    const char* what;
    bool installed;
    fake_gps_script script;
  } cases[] = {
      {"no module", false, {}},
      {"the device does not open", true,
       scripted<fake_gps_script>(
           [](fake_gps_script& s) { s.open_fails = true; })},
      {"no interface", true, scripted<fake_gps_script>([](fake_gps_script& s) {
         s.no_interface = true;
       })},
      {"init fails", true, scripted<fake_gps_script>([](fake_gps_script& s) {
         s.init_status = -1;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset an interface kept from the previous case would be reused and hide the
    // failure under test.
    gps_test_reset();
    fake_gps::uninstall();
    if (c.installed) fake_gps::install(c.script);
    EXPECT_EQ(test_gps_start(), -1);
    // 0 means that no verdict was stored; the item reports the failure only through its return
    // value of -1.
    EXPECT_EQ(stored(23), 0);
  }
  // After a failed init the next open tries init again.
  fake_gps::set_script(fake_gps_script());
  EXPECT_EQ(gpsOpen(), 0);
  // No "open" this time: the interface survived the failed init, and only the initialisation is
  // repeated.
  EXPECT_EQ(fake_gps::calls(), (std::vector<std::string>{"init", "start"}));
}

}  // namespace
