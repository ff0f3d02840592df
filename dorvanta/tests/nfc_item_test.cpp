// The NFC test on the simulated driver "/dev/sec-nfc" and the fake
// "nfc_nci" module: the driver stage's exchanges and their faults, the HAL
// stage's bring-up, the tag kinds and the ways the wait ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/key_queue.h"
#include "fake_nfc.h"
#include "item_nfc.h"
#include "item_phone.h"

namespace {

using strings = std::vector<std::string>;

const char kDriver[] = "/dev/sec-nfc";
// Holds the fault the simulated driver should show, such as "short=init"; empty means that it
// answers normally.
const char kConf[] = "/host/devices/sec-nfc.conf";
const char kLog[] = "/host/devices/sec-nfc.log";

class NfcTest : public ItemTest {
 protected:
  // The base class goes first because it provides the root that the files are written to, and
  // TearDown calls it last for the same reason.
  void SetUp() override {
    ItemTest::SetUp();
    phone.root.write(kDriver, "");
    phone.root.write(kConf, "");
    // A log from an earlier test would otherwise be read as part of this one.
    unlink(phone.root.host(kLog).c_str());
    fake_nfc::install(script);
  }
  void TearDown() override {
    fake_nfc::uninstall();
    unlink(phone.root.host(kDriver).c_str());
    unlink(phone.root.host(kConf).c_str());
    ItemTest::TearDown();
  }
  strings log(void) {
    strings out;
    std::stringstream in(phone.root.read(kLog));
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
  }
  // Runs the test to its end with `s`; the verdict (also stored).
  int run_with(const fake_nfc_script& s) {
    // Installing again also starts the recorded calls and close counts afresh, which the tables
    // rely on when they expect 1 close after each of several runs.
    fake_nfc::install(s);
    auto run = start(test_nfc_start);
    int verdict = finish(run);
    EXPECT_EQ(phone_verdict(27), verdict);
    return verdict;
  }
  // Exactly one close each, so both a forgotten and a repeated close are caught.
  void expect_closed_once(const char* what) {
    EXPECT_EQ(fake_nfc::hal_closes(), 1) << what;
    EXPECT_EQ(fake_nfc::device_closes(), 1) << what;
  }
  fake_nfc_script script;
};

TEST_F(NfcTest, TheDriverStageExchangesInOrder) {
  EXPECT_EQ(check_nfc(), 0);
  // The whole log is compared, so order, read lengths and the final close all count. The three
  // write and read pairs are the boot, reset and init exchanges that the fault names in the next
  // test refer to.
  EXPECT_EQ(log(), strings({
                       "ioctl 40045301 2",
                       "write 00 01 00 00",
                       "read 18 -> 18",
                       "ioctl 40045301 1",
                       "ioctl 40045302 0",
                       "ioctl 40045303 0",
                       "write 20 00 01 01",
                       "read 6 -> 6",
                       "write 20 01 00",
                       "read 23 -> 23",
                       "close",
                   }));
}

TEST_F(NfcTest, ABadDriverAnswerFailsBeforeTheModule) {
  const char* const confs[] = {
      "wrong=boot", "wrong=reset", "wrong=init", "short=boot", "short=reset",
      "short=init", "silent=init", "fail=mode",  "fail=pulse",
  };
  for (const char* conf : confs) {
    // Clears the stored verdict, so that the 2 checked in this round cannot be left from the round
    // before.
    result_store_reset();
    unlink(phone.root.host(kLog).c_str());
    phone.root.write(kConf, conf);
    EXPECT_EQ(check_nfc(), -1) << conf;
    // The driver has to be closed on the failing paths too, whichever exchange went wrong.
    EXPECT_EQ(log().back(), "close") << conf;
    EXPECT_EQ(run_with(script), 2) << conf;
    // A failed driver stage ends the test before the HAL stage, so the fake module must not have
    // seen a single call.
    EXPECT_TRUE(fake_nfc::calls().empty()) << conf << ": the module stays";
  }
  // With the device file gone the open itself fails, before any exchange.
  unlink(phone.root.host(kDriver).c_str());
  EXPECT_EQ(check_nfc(), -1) << "no driver";
  EXPECT_EQ(run_with(script), 2) << "no driver";
  EXPECT_TRUE(fake_nfc::calls().empty());
}

TEST_F(NfcTest, TheTagDecidesAndItsKindIsNamed) {
  struct tag_case {
    int interface, protocol;
    bool oversize;
  };
  // Any tag passes the test, whatever its kind: interface 3 with protocol 5 is the pair that the
  // table below names as unknown.
  const tag_case cases[] = {
      {2, 4, false}, {1, 1, false}, {1, 2, false}, {3, 5, false}, {2, 4, true},
  };
  for (const tag_case& c : cases) {
    result_store_reset();
    fake_nfc_script s;
    s.tag_interface = c.interface;
    s.tag_protocol = c.protocol;
    s.oversize_packet = c.oversize;
    EXPECT_EQ(run_with(s), 1) << c.interface << "," << c.protocol;
    expect_closed_once("a tag");
  }
}

TEST(NfcTagKind, InterfaceAndProtocolNameTheTag) {
  struct kind_case {
    std::vector<uint8_t> packet;
    int code;
    const char* text;
  };
  // Byte 4 is the interface and byte 5 the protocol: 02 and 04 give type 4, while interface 01
  // gives type 1 or 2 by its protocol. A packet that ends before byte 5, down to an empty one, is
  // unknown and must not be read further.
  const kind_case cases[] = {
      {{0x61, 0x05, 0x0a, 0x01, 0x02, 0x04, 0x00, 0xff, 0x01, 0x0a},
       4,
       "Type 4 Tag."},
      {{0x61, 0x05, 0x0a, 0x01, 0x01, 0x01, 0x00, 0xff, 0x01, 0x0a},
       1,
       "Type 1 Tag."},
      {{0x61, 0x05, 0x0a, 0x01, 0x01, 0x02, 0x00, 0xff, 0x01, 0x0a},
       2,
       "Type 2 Tag."},
      {{0x61, 0x05, 0x0a, 0x01, 0x03, 0x05, 0x00, 0xff, 0x01, 0x0a},
       0,
       "Unknow tag"},
      {{0x41, 0x03, 0x01, 0x00}, 0, "Unknow tag"},  // too short for bytes 4, 5
      {{}, 0, "Unknow tag"},
  };
  for (const kind_case& c : cases) {
    char text[64] = "";
    EXPECT_EQ(
        nfc_tag_of(c.packet.data(), (int)c.packet.size(), text, sizeof text),
        c.code)
        << c.text;
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(NfcTest, TheModuleIsBroughtUpWithTheSpecifiedPackets) {
  EXPECT_EQ(run_with(script), 1);
  strings calls = fake_nfc::calls();
  // The third byte of a packet is the number of bytes after it. In the last one 1b is 27: the
  // count 0d, which is 13, and 13 pairs of two bytes. The two closes come in the reverse order of
  // the opens.
  EXPECT_EQ(calls, strings({
                       "device open",
                       "open",
                       "write 20 00 01 01",
                       "write 20 01 00",
                       "core_initialized",
                       "write 21 00 07 02 04 03 02 05 03 03",
                       "write 21 03 1b 0d 00 01 01 01 02 01 03 01 05 01 80 01 "
                       "81 01 82 01 83 01 85 01 06 01 74 01 70 01",
                       "close",
                       "device close",
                   }));
}

TEST_F(NfcTest, BringUpVariantsAndFaults) {
  struct bring_up_case {
    const char* what;
    fake_nfc_script::open_answer open;
    int open_status;
    bool synchronous, post_init, answer_commands, device_fails;
    int verdict;
    int hal_closes, device_closes;
  };
  // What was opened must be closed on every path: a HAL open that reports status 3 is still
  // followed by both closes, and only a device that never opened has none. In the second row the
  // events arrive before the call that causes them has returned, and they must not be lost.
  const bring_up_case cases[] = {
      {"open answered with the reset answer", fake_nfc_script::kResetPacket, 0,
       false, true, true, false, 1, 1, 1},
      {"events inside open and core_initialized", fake_nfc_script::kOpenEvent,
       0, true, true, true, false, 1, 1, 1},
      {"open fails with a status", fake_nfc_script::kOpenEvent, 3, false, true,
       true, false, 2, 1, 1},
      {"no post-init event", fake_nfc_script::kOpenEvent, 0, false, false, true,
       false, 2, 1, 1},
      {"commands unanswered", fake_nfc_script::kOpenEvent, 0, false, true,
       false, false, 2, 1, 1},
      {"the device does not open", fake_nfc_script::kOpenEvent, 0, false, true,
       true, true, 2, 0, 0},
  };
  for (const bring_up_case& c : cases) {
    result_store_reset();
    fake_nfc_script s;
    s.open = c.open;
    s.open_status = c.open_status;
    s.synchronous = c.synchronous;
    s.post_init = c.post_init;
    s.answer_commands = c.answer_commands;
    s.device_open_fails = c.device_fails;
    EXPECT_EQ(run_with(s), c.verdict) << c.what;
    EXPECT_EQ(fake_nfc::hal_closes(), c.hal_closes) << c.what;
    EXPECT_EQ(fake_nfc::device_closes(), c.device_closes) << c.what;
  }
  fake_nfc_script reset_answered;
  // The open already delivered the reset answer, so the bring-up has to go on without sending the
  // reset packet itself.
  reset_answered.open = fake_nfc_script::kResetPacket;
  run_with(reset_answered);
  for (const std::string& call : fake_nfc::calls())
    EXPECT_NE(call, "write 20 00 01 01") << "no second reset";
}

TEST_F(NfcTest, NoTagTimesOutAndTheOperatorCanStopTheWait) {
  fake_nfc_script none;
  none.tag = false;
  EXPECT_EQ(run_with(none), 2);
  expect_closed_once("time-out");

  // Both halves end with verdict 2, so the stored one is cleared to prove that the key press
  // produced the second.
  result_store_reset();
  fake_nfc::install(none);
  auto run = start(test_nfc_start);
  // The key is pressed only once the item waits for it, so it ends the tag wait and not some
  // earlier step.
  EXPECT_TRUE(await_key_wait());
  press(KEY_CODE_POWER);
  EXPECT_EQ(finish(run), 2);
  EXPECT_EQ(phone_verdict(27), 2);
  expect_closed_once("manual exit");
  EXPECT_EQ(key_queue_take(), -1) << "no verdict key left over";
}

}  // namespace
