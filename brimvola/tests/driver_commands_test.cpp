// The kernel test driver (loading, opening, removing), the I2C command and
// the RTC command against the simulated driver and RTC text.
#include <fcntl.h>
#include <string.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "handlers.h"
#include "kernel_driver.h"
#include "log_sink.h"
#include "rtc_time.h"
#include "scratch_root.h"
#include "sleeper.h"

namespace {

// Runs the driver's load, open and remove steps, the I2C read and the RTC check on files in a
// scratch root. Tests write the module results, device registers and clock text beforehand, then
// read the journal and the driver's log to see what was asked for. Sleeps go to a function that
// notes their length in this list, so waits cost no time and can be checked. The RTC fixture
// builds on the driver's and swaps in a sleeper that also changes the clock text, which makes time
// appear to pass during the command.
std::vector<long> g_sleeps;
void record_sleep(long ms) {
  g_sleeps.push_back(ms);
}

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver's state and open count outlive a test, so they are reset on both sides of it.
    drv_reset();
    g_sleeps.clear();
    brim_set_sleeper(record_sleep);
    root_.mkdirs("/host/devices");
  }
  void TearDown() override {
    drv_reset();
    brim_set_sleeper(nullptr);
  }
  void install_driver() {
    // The literal is split because E is a hex digit and would otherwise become part of the \x7f
    // escape. A successful open needs both files: without the image it returns -1, without the
    // node -2.
    root_.write(DRV_IMAGE_PATH,
                "\x7f"
                "ELF module image");
    root_.write(DRV_NODE_PATH, "");
  }
  int journal_count(const std::string& text) {
    std::istringstream in(root_.read("/host/journal"));
    int n = 0;
    // Whole lines are compared, so the text passed in must match to the last character, including
    // the trailing space of a load line.
    for (std::string l; std::getline(in, l);) n += l == text;
    return n;
  }
  ScratchRoot root_;
};

TEST_F(Driver, OpensOnceAndCountsLaterOpens) {
  install_driver();
  EXPECT_EQ(drvOpen(), 0);
  EXPECT_EQ(drvOpen(), 0);
  // Both opens are counted, but just the first one loads the module and waits 100 ms.
  EXPECT_EQ(drv_open_count(), 2);
  EXPECT_EQ(journal_count("module-load: /system/lib/modules/brimvla.ko "), 1);
  EXPECT_EQ(g_sleeps, std::vector<long>{100});
  EXPECT_EQ(drvClose(), 0);
  EXPECT_EQ(drv_open_count(), 2);  // closing changes nothing
}

TEST_F(Driver, LoadFailuresLeaveItClosed) {
  // The last field of a results line is the error number the simulated kernel returns: 1 comes
  // back in the log as "Operation not permitted".
  struct Case {
    const char* what;
    bool image;
    const char* results;  // host/module-results
    const char* log;
  } cases[] = {
      {"no image", false, "",
       "load file '/system/lib/modules/brimvla.ko' fail: "},
      {"insertion refused", true, "load\t/system/lib/modules/brimvla.ko\t1\n",
       "init_module '/system/lib/modules/brimvla.ko' fail: Operation not "
       "permitted"},
  };
  for (const Case& c : cases) {
    LogSink log;
    drv_reset();
    // The image stays in the scratch root once written, so the case without an image has to run
    // before the one that installs it.
    if (c.image) install_driver();
    root_.write("/host/module-results", c.results);
    EXPECT_EQ(drvOpen(), -1) << c.what;
    EXPECT_TRUE(log.has(c.log)) << c.what;
    EXPECT_TRUE(
        log.has("install driver '/system/lib/modules/brimvla.ko' "
                "error!"))
        << c.what;
    EXPECT_EQ(drv_open_count(), 0) << c.what;
  }
}

TEST_F(Driver, AMissingNodeRemovesTheModuleAgain) {
  root_.write(DRV_IMAGE_PATH, "image");
  // The image exists but the node does not, so the load succeeds and the open fails. Error 11 is
  // the busy answer; a fourth field limits how often it is given. Two refusals make three unload
  // tries, and without a limit the driver gives up after ten.
  struct Case {
    const char* what;
    const char* results;
    int unloads;
    bool gave_up;
  } cases[] = {
      {"removed at once", "", 1, false},
      {"busy twice", "unload\tbrimvla\t11\t2\n", 3, false},
      {"busy for ever", "unload\tbrimvla\t11\n", 10, true},
  };
  for (const Case& c : cases) {
    LogSink log;
    root_.write("/host/journal", "");
    root_.write("/host/module-results", c.results);
    g_sleeps.clear();
    EXPECT_EQ(drvOpen(), -2) << c.what;
    EXPECT_TRUE(log.has("open '/dev/brimvla' error: ")) << c.what;
    EXPECT_EQ(journal_count("module-unload: brimvla 2176"), c.unloads)
        << c.what;
    // One sleep belongs to the load, and one lies between two unload tries, none after the last.
    // Three tries give 1 + 3 - 1 = 3 sleeps.
    EXPECT_EQ((int)g_sleeps.size(), 1 + c.unloads - 1) << c.what;
    EXPECT_EQ(log.has("Unable to unload driver module \"brimvla\": Resource "
                      "temporarily unavailable"),
              c.gave_up)
        << c.what;
  }
}

TEST_F(Driver, I2cReadAnswersTheRegisterOrFails) {
  install_driver();
  // Sixteen registers, so 0x0f is the last that exists and 0x40 lies outside. The file name is the
  // bus and the address in hex.
  std::string regs(16, '\0');
  regs[0x0f] = 0x33;
  root_.write("/host/i2c/2-1c", regs);
  unsigned char rsp[2048];
  struct Case {
    const char* what;
    std::string data;  // address, register, bus, acknowledge
    int count;
    std::string reply;
  } cases[] = {
      {"register 0x0f of 0x1c on bus 2", std::string("\x1c\x0f\x02\x01", 4), 2,
       std::string("\x00\x33", 2)},
      {"no device on bus 3", std::string("\x1c\x0f\x03\x01", 4), -1, ""},
      {"no such register", std::string("\x1c\x40\x02\x00", 4), -1, ""},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> req(c.data.begin(), c.data.end());
    // The buffer has the full size of a request's data area, with zeros behind the four bytes
    // whose length is passed.
    req.resize(2040);
    // The fill value keeps a byte the handler did not write from passing as the zero that starts a
    // good reply.
    memset(rsp, 0xee, sizeof rsp);
    int n = testIIC(req.data(), (int)c.data.size(), rsp, sizeof rsp);
    EXPECT_EQ(n, c.count) << c.what;
    if (n > 0) {
      EXPECT_EQ(std::string((char*)rsp, (size_t)n), c.reply) << c.what;
    }
  }
  // The record the driver got: bus, address, register, 8, 4, the rest 0.
  std::string log = root_.read("/host/devices/brimvla.log");
  // The later cases may add lines of their own, so the comparison stops at the first, which
  // belongs to the successful read.
  EXPECT_EQ(log.substr(0, log.find('\n')),
            "i2c-read 02001c000f000800000400000000000000000000000000000000 -> "
            "0x33");
}

TEST_F(Driver, I2cReadWithoutTheDriverFails) {
  unsigned char req[2040] = {0x1c, 0x0f, 0x02, 0x01};
  unsigned char rsp[2048];
  EXPECT_EQ(testIIC(req, 4, rsp, sizeof rsp), -1);
  unsigned char value = 0xaa;
  EXPECT_EQ(drvI2CRead(2, 0x1c, 0x0f, &value), -1);
}

TEST(RtcTime, ParsesMinutesAndSecondsOutOfTheText) {
  struct Case {
    const char* text;
    int min, sec;
  } cases[] = {
      {"rtc_time\t: 10:22:33\nrtc_date\t: 2024-05-06\n", 22, 33},
      {"rtc_time\t: 10:22\n", 22, 0},
      {"rtc_time\t: 10:2", 2, 0},
      {"no time here", 0, 0},
      {"rtc_time : 09:05:07", 5, 7},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that the parser writes both values itself, also when the text holds
    // no time and the result is 0.
    int min = -1, sec = -1;
    rtc_parse_time(c.text, &min, &sec);
    EXPECT_EQ(min, c.min) << c.text;
    EXPECT_EQ(sec, c.sec) << c.text;
  }
}

// The RTC text is rewritten while the command sleeps its three seconds.
const char* g_second_text;
// The sleeper is a plain function without access to the fixture, so it reaches the scratch root
// through this pointer, which is valid while a test runs.
ScratchRoot* g_root;
void rewrite_rtc(long ms) {
  g_sleeps.push_back(ms);
  if (g_second_text != nullptr) g_root->write(RTC_TEXT_PATH, g_second_text);
}

class Rtc : public Driver {
 protected:
  void SetUp() override {
    Driver::SetUp();
    g_root = &root_;
    // This must follow the base SetUp(), which installs the recording sleeper. The base TearDown()
    // removes either one.
    brim_set_sleeper(rewrite_rtc);
    root_.mkdirs("/proc/driver");
  }
  // Command 23 with sub-command `sub`: the count, and the reply byte.
  int run(int sub, unsigned char* byte) {
    unsigned char req[2040] = {(unsigned char)sub};
    unsigned char rsp[2048] = {0xee};
    int n = testRTC(req, 1, rsp, sizeof rsp);
    *byte = rsp[0];
    return n;
  }
};

std::string rtc_text(int sec) {
  char text[64];
  snprintf(text, sizeof text, "rtc_time\t: 10:22:%02d\nrtc_date\t: 2024\n",
           sec);
  return text;
}

TEST_F(Rtc, TheClockRunsWhenItsSecondsMoveByThree) {
  // The seconds are compared modulo 60: from 58 to 1 is 61 - 58 = 3 and gives verdict 0, the
  // running clock, while 58 to 2 is 4 and gives 1.
  struct Case {
    int before, after, verdict;
  } cases[] = {
      {10, 13, 0}, {58, 1, 0}, {58, 2, 1}, {10, 12, 1}, {57, 0, 0}, {59, 2, 0},
  };
  for (const Case& c : cases) {
    root_.write(RTC_TEXT_PATH, rtc_text(c.before));
    std::string after = rtc_text(c.after);
    // The pointer refers to this round's string, so it is cleared after the loop before anything
    // else can sleep.
    g_second_text = after.c_str();
    g_sleeps.clear();
    unsigned char byte;
    EXPECT_EQ(run(3, &byte), 1) << c.before << " -> " << c.after;
    EXPECT_EQ(byte, c.verdict) << c.before << " -> " << c.after;
    EXPECT_EQ(g_sleeps, std::vector<long>{3000});
  }
  g_second_text = nullptr;
}

TEST_F(Rtc, ReadsAnswerZeroAndAMissingClockFails) {
  g_second_text = nullptr;
  unsigned char byte;
  root_.write(RTC_TEXT_PATH, rtc_text(5));
  EXPECT_EQ(run(1, &byte), 0);
  EXPECT_EQ(run(4, &byte), 0);
  EXPECT_EQ(run(2, &byte), -1);  // not a sub-command of the RTC test
  // The time beyond the first 100 bytes is not looked at.
  root_.write(RTC_TEXT_PATH, std::string(100, ' ') + "rtc_time\t: 10:22:33\n");
  // If the far text were read, 33 to 36 would be a move of three and the verdict 0. The seconds
  // count as 0 instead, and 0 to 36 gives 1.
  g_second_text = "rtc_time\t: 10:22:36\n";
  EXPECT_EQ(run(3, &byte), 1);
  EXPECT_EQ(byte, 1);  // 0 then 36
  // Cleared before the file is removed, since the sleeper would otherwise write the clock text
  // again.
  g_second_text = nullptr;
  unlink(root_.host(RTC_TEXT_PATH).c_str());
  for (int sub : {1, 3, 4}) EXPECT_EQ(run(sub, &byte), -1) << sub;
}

}  // namespace
