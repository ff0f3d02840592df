// The FM radio test on the simulated receiver "/dev/fm": the records it
// sends, the strength verdicts, the headset waits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/key_queue.h"
#include "common/text_ui.h"
#include "item_fm.h"
#include "item_phone.h"

namespace {

const char kJack[] = "/sys/class/switch/h2w/state";
const char kConf[] = "/host/devices/fm.conf";
const char kLog[] = "/host/devices/fm.log";

class FmTest : public ItemTest {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    phone.root.write("/dev/fm", "");
    phone.root.write(kJack, "1\n");
    phone.root.write(kConf, "stations=1012 strength=60\n");
    // Each test counts log lines from zero, so records left by an earlier one have to go.
    unlink(phone.root.host(kLog).c_str());
  }
  void TearDown() override {
    unlink(phone.root.host("/dev/fm").c_str());
    unlink(phone.root.host(kJack).c_str());
    unlink(phone.root.host(kConf).c_str());
    ItemTest::TearDown();
  }
  std::vector<std::string> log(void) {
    std::vector<std::string> lines;
    std::stringstream in(phone.root.read(kLog));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }
  // Runs the test without pressing a key, so the verdict is the worker's own.
  int run_alone(void) {
    auto run = start(test_fm_start);
    int ret = finish(run);
    EXPECT_EQ(phone_verdict(18), ret);
    return ret;
  }
};

TEST_F(FmTest, TheReceiverGetsTheRecordsInOrder) {
  EXPECT_EQ(run_alone(), 1);
  // Frequencies are stored low byte first: "f4 03" is 0x03f4 = 1012, the station the seek
  // returned, and "6b 03" is 0x036b = 875.
  EXPECT_EQ(log(), std::vector<std::string>({
                       "up 00 01 01 00 6b 03",
                       "seek 00 01 01 00 01 04 6b 03 -> 1012",
                       "tune 00 01 01 00 f4 03",
                       "strength -> 60",
                       "down 00 00 00 00",
                       "close",
                   }));
}

TEST_F(FmTest, StrengthDecides) {
  struct strength_case {
    const char* conf;
    int verdict;
  };
  // Strengths from 1 to 105 pass; 0, negative values and 106 fail. A failed strength read fails
  // the test, but a failed tune does not, as the strength is still read and decides.
  const strength_case cases[] = {
      {"stations=1012 strength=105", 1},
      {"stations=1012 strength=106", 2},
      {"stations=1012 strength=0", 2},
      {"stations=1012 strength=1", 1},
      {"stations=1012 strength=-5", 2},
      {"stations=1012 strength=60 fail=strength", 2},
      {"stations=1012 strength=60 fail=tune", 1},
  };
  for (const strength_case& c : cases) {
    result_store_reset();
    phone.root.write(kConf, c.conf);
    EXPECT_EQ(run_alone(), c.verdict) << c.conf;
  }
}

TEST_F(FmTest, AFailedSeekSwitchesTheReceiverOffAndFails) {
  // Without a station in the configuration the seek finds nothing.
  phone.root.write(kConf, "strength=60");
  EXPECT_EQ(run_alone(), 2);
  std::vector<std::string> lines = log();
  // Four lines leave no room for tuning or a strength read: after the seek the receiver goes
  // straight down and is closed.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "down 00 00 00 00");
  EXPECT_EQ(lines[3], "close");
}

TEST_F(FmTest, AFailedPowerUpLeavesTheVerdictToTheOperator) {
  phone.root.write(kConf, "stations=1012 fail=up");
  auto run = start(test_fm_start);
  EXPECT_TRUE(await_key_wait());
  // The key is held back until the log has two lines, so the failed power-up has already happened
  // when the operator answers.
  EXPECT_TRUE(eventually([&] { return log().size() >= 2; }));
  press(KEY_CODE_POWER);
  EXPECT_EQ(finish(run), 2);
  EXPECT_EQ(log().back(), "close");
}

TEST_F(FmTest, WithoutAHeadsetOnlyTheFailButtonCounts) {
  phone.root.write(kJack, "0\n");
  auto run = start(test_fm_start);
  EXPECT_TRUE(await_key_wait());
  // The pass button is refused only once this flag is set; a key pressed earlier could be accepted
  // as a pass.
  EXPECT_TRUE(eventually([] { return pass_disabled.load() == 1; }));
  press(KEY_CODE_VOLUMEDOWN);  // refused
  EXPECT_TRUE(await_key_wait()) << "the refused key was taken";
  // Plugging in the headset during the wait lets the same run go on to the receiver, with no
  // restart and no further key.
  phone.root.write(kJack, "1\n");
  EXPECT_EQ(finish(run), 1) << "the worker's verdict once plugged in";
  // Six lines are the full sequence from power-up to close.
  EXPECT_EQ(log().size(), 6u);

  result_store_reset();
  phone.root.write(kJack, "0\n");
  // Removed so that an empty log speaks for the second run alone.
  unlink(phone.root.host(kLog).c_str());
  auto failed = start(test_fm_start);
  EXPECT_TRUE(await_key_wait());
  press(KEY_CODE_POWER);
  EXPECT_EQ(finish(failed), 2);
  EXPECT_TRUE(log().empty()) << "the receiver was never switched on";
  int state = 0;
  EXPECT_EQ(fm_check_headset(2, &state), -1) << "the jack node was closed";
}

TEST_F(FmTest, WithoutJackNodeOrJackDeviceTheWorkerFails) {
  unlink(phone.root.host(kJack).c_str());
  // No key is pressed: a missing jack node makes the worker fail at once instead of waiting for a
  // headset, and the receiver stays untouched.
  EXPECT_EQ(run_alone(), 2);
  EXPECT_TRUE(log().empty());
}

}  // namespace
