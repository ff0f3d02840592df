// The OTG test (probing, cable and disk waits, verdicts) and the
// real-time-clock test on a scripted clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "common/key_queue.h"
#include "common/text_ui.h"
#include "item_clock.h"
#include "item_otg_rtc.h"
#include "item_phone.h"

namespace {

// Runs the OTG item and the real-time-clock item on their own flow of control and judges each by
// the value it returns and the verdict it stores. The OTG tests describe the hardware through
// files in a private root, so a row is nothing more than a set of sysfs nodes with their texts,
// written before the item starts. The clock tests replace the item's two time readings through
// item_clock_use, which lets exact microsecond limits be checked without real waiting. In both
// groups the input must be in place before start and must outlive finish.
const char kTypeASupport[] = "/sys/bus/platform/drivers/dwc_otg/is_support_otg";
const char kTypeAStatus[] = "/sys/devices/20200000.usb/otg_status";
const char kTypeAMode[] = "/sys/devices/20200000.usb/mode";
const char kUsb3Enable[] =
    "/sys/devices/soc/soc:ap-ahb/20500000.usb3/host_enable";
const char kUsb3Status[] =
    "/sys/devices/soc/soc:ap-ahb/20500000.usb3/otg_status";
const char kAndroidUsbState[] = "/sys/class/android_usb/android0/state";
const char kTypeCEnable[] =
    "/sys/class/dual_role_usb/zelq_dual_role_usb/device/bbat_typec_ctrl";
const char kTypeCRole[] =
    "/sys/class/dual_role_usb/zelq_dual_role_usb/data_role";
const char kUdiskSize[] = "/sys/block/sda/size";

class OtgTest : public ItemTest {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    // Each test begins without a /sys tree, because a missing node is itself an input: it means
    // that the port type is not there.
    std::filesystem::remove_all(phone.root.host("/sys"));
    // The type A nodes are named relative to the working folder.
    ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
    // Moving into the private root makes relative names find the files which phone.root.write
    // creates. TearDown goes back before the root is cleaned up, so later tests do not inherit
    // this folder.
    ASSERT_EQ(chdir(phone.root.dir().c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(saved_cwd), 0);
    std::filesystem::remove_all(phone.root.host("/sys"));
    ItemTest::TearDown();
  }
  // Waits until the worker has shown the pass button (pass_disabled
  // cleared after the start set it).
  bool await_pass_offered(void) {
    return eventually([] { return pass_disabled.load() == 0; });
  }
  char saved_cwd[4096];
};

// The expected kinds are 1 for type A, 3 for USB3, 2 for type C and -1 for none. The first match
// wins: with "1" in the type A node and "enable" in the type C node the answer is 1. A node that
// exists but holds "0", "disable", "disabled" or nothing is passed over like a missing one.
TEST_F(OtgTest, ProbesTypeAThenUsb3ThenTypeC) {
  struct probe_case {
    const char* a;  // nullptr: node missing
    const char* usb3;
    const char* c;
    int kind;
  };
  const probe_case cases[] = {
      {"1\n", nullptr, nullptr, 1},    {nullptr, "enable", nullptr, 3},
      {nullptr, nullptr, "enable", 2}, {"1", nullptr, "enable", 1},
      {"0", "disable", "enable", 2},   {"0", "disable", "disabled", -1},
      {nullptr, nullptr, nullptr, -1}, {"", "", "", -1},
  };
  for (const probe_case& c : cases) {
    // Without this, a node written for an earlier row would still be found in a row that leaves it
    // out.
    std::filesystem::remove_all(phone.root.host("/sys"));
    if (c.a) phone.root.write(kTypeASupport, c.a);
    if (c.usb3) phone.root.write(kUsb3Enable, c.usb3);
    if (c.c) phone.root.write(kTypeCEnable, c.c);
    EXPECT_EQ(is_support_otg(), c.kind)
        << (c.a ? c.a : "-") << " " << (c.usb3 ? c.usb3 : "-") << " "
        << (c.c ? c.c : "-");
  }
}

// SetUp left no nodes, so the probe finds no port; the item ends without a key press, and 0 stays
// the stored verdict of item 25.
TEST_F(OtgTest, WithoutOtgTheTestEndsNeutrallyAndStoresNothing) {
  auto run = start(test_otg_start);
  EXPECT_EQ(finish(run), 0);
  EXPECT_EQ(phone_verdict(25), 0);
}

// Each row gives the probe one port type and the nodes which mark that port as host: "low" for
// USB3, "host" for type C, and for type A "low" together with the mode text.
TEST_F(OtgTest, HostCableWithADiskLetsTheOperatorPass) {
  struct host_case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> nodes;
  };
  const host_case cases[] = {
      {"type A",
       {{kTypeASupport, "1"},
        {kTypeAStatus, "low"},
        {kTypeAMode, "Mode = 0x1"}}},
      {"USB3", {{kUsb3Enable, "enable"}, {kUsb3Status, "low"}}},
      {"type C", {{kTypeCEnable, "enable"}, {kTypeCRole, "host"}}},
  };
  for (const host_case& c : cases) {
    std::filesystem::remove_all(phone.root.host("/sys"));
    for (const auto& n : c.nodes) phone.root.write(n.first, n.second);
    // The disk node completes the row; the test below shows that USB3 and type C hosts without it
    // end with 2.
    phone.root.write(kUdiskSize, "15728640\n");
    auto run = start(test_otg_start);
    EXPECT_TRUE(await_key_wait()) << c.what;
    // The pass key counts only after the worker has offered it, so pressing right after
    // await_key_wait could have the key refused and leave finish waiting.
    EXPECT_TRUE(await_pass_offered()) << c.what;
    press(KEY_CODE_VOLUMEDOWN);
    EXPECT_EQ(finish(run), 1) << c.what;
    EXPECT_EQ(phone_verdict(25), 1) << c.what;
  }
}

// No key is pressed here, so finish can return only because the worker itself ends the item with
// 2. The rows stop at different stages: the first three never see a host cable, the last two see
// one but find no disk.
TEST_F(OtgTest, TheWorkerFailsTheTestWhenNoCableOrDiskComes) {
  struct wait_case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> nodes;
  };
  const wait_case cases[] = {
      {"type C, no cable", {{kTypeCEnable, "enable"}, {kTypeCRole, "none"}}},
      {"type A, cable node missing", {{kTypeASupport, "1"}}},
      {"USB3, high and not configured",
       {{kUsb3Enable, "enable"},
        {kUsb3Status, "high"},
        {kAndroidUsbState, "DISCONNECTED"}}},
      {"USB3 host without a disk",
       {{kUsb3Enable, "enable"}, {kUsb3Status, "low"}}},
      {"type C host without a disk",
       {{kTypeCEnable, "enable"}, {kTypeCRole, "host"}}},
  };
  for (const wait_case& c : cases) {
    std::filesystem::remove_all(phone.root.host("/sys"));
    for (const auto& n : c.nodes) phone.root.write(n.first, n.second);
    auto run = start(test_otg_start);
    EXPECT_EQ(finish(run), 2) << c.what;
    EXPECT_EQ(phone_verdict(25), 2) << c.what;
  }
}

// "high" together with "CONFIGURED" means the phone is the device on the cable. Compare the
// "DISCONNECTED" row above, which the worker fails by itself; here it leaves the item open for a
// key.
TEST_F(OtgTest, DeviceRoleLeavesTheVerdictToTheOperatorsFail) {
  phone.root.write(kUsb3Enable, "enable");
  phone.root.write(kUsb3Status, "high");
  phone.root.write(kAndroidUsbState, "CONFIGURED");
  auto run = start(test_otg_start);
  EXPECT_TRUE(await_key_wait());
  // Had this key been accepted, the item would have returned 1 instead of the 2 expected below.
  press(KEY_CODE_VOLUMEDOWN);  // refused: no pass without a disk check
  press(KEY_CODE_POWER);
  EXPECT_EQ(finish(run), 2);
  EXPECT_EQ(phone_verdict(25), 2);
}

// A scripted clock: time() answers `seconds` in turn (the last one
// repeated), gettimeofday answers `precise` in turn.
struct script_clock {
  std::vector<time_t> seconds;
  std::vector<struct timeval> precise;
  // The counters go on counting after the lists are used up, so they show how many readings were
  // made, not just which entry came last.
  std::atomic<size_t> next_second{0};
  std::atomic<size_t> next_precise{0};
};
script_clock* g_script = nullptr;

// Needs g_script set and a list with at least one entry, since size() - 1 would wrap round on an
// empty one.
time_t script_seconds(void) {
  size_t i = g_script->next_second++;
  if (i >= g_script->seconds.size()) i = g_script->seconds.size() - 1;
  return g_script->seconds[i];
}

void script_precise(struct timeval* tv) {
  size_t i = g_script->next_precise++;
  if (i >= g_script->precise.size()) i = g_script->precise.size() - 1;
  *tv = g_script->precise[i];
}

const item_clock kScriptClock = {script_seconds, script_precise};

// A clock that ticks 1 ms of wall time per reading of the second.
std::atomic<long long> g_ticking_us{0};
// Adding and reading are one atomic step, so concurrent readers each get their own millisecond. A
// thousand readings make a second, and the test runs as fast as the item polls.
time_t ticking_seconds(void) {
  return (time_t)((g_ticking_us += 1000) / 1000000);
}
// Reading the precise time does not move the clock; it reports the moment of the latest reading of
// the second.
void ticking_precise(struct timeval* tv) {
  long long us = g_ticking_us.load();
  tv->tv_sec = (time_t)(us / 1000000);
  tv->tv_usec = (suseconds_t)(us % 1000000);
}
const item_clock kTickingClock = {ticking_seconds, ticking_precise};

class RtcTest : public ItemTest {
 protected:
  void TearDown() override {
    // The clock is taken out before the script pointer is cleared, because the script functions
    // follow that pointer unchecked. It also covers tests that leave their clock in use.
    item_clock_use(nullptr);
    g_script = nullptr;
    ItemTest::TearDown();
  }
  // Runs the test on a clock whose second is frozen for `frozen` readings
  // before each tick, and whose third tick comes `elapsed` us after the
  // start.
  int run_scripted(long long elapsed, int frozen) {
    script_clock clock;
    const time_t base = 1700000000;
    clock.seconds.push_back(base);  // s
    // With `frozen` 3 the list becomes base three times, then base+1, base+2 and base+3 four times
    // each, 15 entries in all.
    for (int tick = 0; tick <= 3; tick++)
      for (int i = 0; i <= (tick == 0 ? 1 : frozen); i++)
        clock.seconds.push_back(base + tick);
    struct timeval begin = {base, 400000};
    // The sum is split again because tv_usec must stay below 1000000: 2500000 us after the start
    // gives 2900000, which is base+2 seconds and 900000 us.
    long long end_us = 400000 + elapsed;
    struct timeval end = {(time_t)(base + end_us / 1000000),
                          (suseconds_t)(end_us % 1000000)};
    clock.precise = {begin, end};
    g_script = &clock;
    item_clock_use(&kScriptClock);
    auto run = start(test_rtc_start);
    int ret = finish(run);
    // Exactly two precise readings are allowed, one at each end of the measurement; a third would
    // be answered with `end` and go unnoticed otherwise.
    EXPECT_EQ(clock.next_precise.load(), 2u);
    item_clock_use(nullptr);
    // `clock` is local to this call, so the pointer has to go before it does; finish has already
    // ended the item that read it.
    g_script = nullptr;
    return ret;
  }
};

// Both limits are open and checked to the microsecond: 2000000 fails and 2000001 passes, 2999998
// passes and 2999999 fails.
TEST_F(RtcTest, ThreeTicksMustTakeBetweenTwoAndThreeSeconds) {
  struct elapsed_case {
    long long us;
    int verdict;
  };
  const elapsed_case cases[] = {
      {2000000, 2}, {2000001, 1}, {2500000, 1}, {2999998, 1},
      {2999999, 2}, {1000000, 2}, {4000000, 2},
  };
  for (const elapsed_case& c : cases) {
    // Clears the stored verdict of the row before, which could otherwise be taken for this row's.
    result_store_reset();
    EXPECT_EQ(run_scripted(c.us, 3), c.verdict) << c.us;
    EXPECT_EQ(phone_verdict(24), c.verdict) << c.us;
  }
}

// Each new second is repeated 5001 times, and 2400000 us lies within the limits. The result is 1
// only if the item keeps polling through the long stretches of equal readings.
TEST_F(RtcTest, AFrozenClockKeepsTheTestWaitingUntilItMovesOn) {
  EXPECT_EQ(run_scripted(2400000, 5000), 1);
}

TEST_F(RtcTest, ACorrectlyTickingClockPasses) {
  // Starting 300000 us into a second puts the third change of the second 2700000 us later, between
  // the limits tested above.
  g_ticking_us = 1700000000LL * 1000000 + 300000;
  item_clock_use(&kTickingClock);
  auto run = start(test_rtc_start);
  EXPECT_EQ(finish(run), 1);
  EXPECT_EQ(phone_verdict(24), 1);
}

}  // namespace
