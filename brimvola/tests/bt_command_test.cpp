// Command 15 against the fake Bluetooth stack, whose callbacks come from its
// own thread: switching on and off, the inquiry the daemon polls, the
// device list at its limits and the reply bytes.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <hardware/host_hal.h>

#include "bt_control.h"
#include "dispatch_request.h"
#include "fake_bluetooth.h"
#include "log_sink.h"
#include "platform/wait_time.h"
#include "scratch_root.h"

namespace {

// Upper limit for messages that come from the stack's own thread. It isn't scaled by
// phone_time_set_scale.
const int kWatchdogMs = 10000;

// Appends byte by byte, so a 0 in the middle stays in the string; building it from a C literal
// would cut it there.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back((char)b);
  return s;
}

// The address is copied without a length check, so the list must not be longer than the addr
// array. Tests for odd reports start from this and then spoil single fields.
fake_bt_device device(std::initializer_list<int> addr, const char* name,
                      int rssi) {
  fake_bt_device d;
  int i = 0;
  for (int b : addr) d.addr[i++] = (uint8_t)b;
  d.name = name;
  d.rssi = (int8_t)rssi;
  return d;
}

int count_of(const std::vector<std::string>& calls, const std::string& op) {
  return (int)std::count(calls.begin(), calls.end(), op);
}

// The fixture installs no stack by itself: each test chooses its script, and
// CommandsWithoutTheStack relies on there being none.
class BtCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    test_table_clear();
    test_register_builtins();
    phone_time_set_scale(0.01);  // the 1 s waits take 10 ms
    bt_inq_reset();
  }
  void TearDown() override {
    fake_bt::uninstall();  // ends the stack thread before the state goes
    bt_inq_reset();
    phone_time_set_scale(0);
    test_table_clear();
  }
  void install(const fake_bt_script& script) { fake_bt::install(script); }
  Reply bt(int sub) { return dispatch(request(15, bytes({sub}))); }
  // Switches on and runs one inquiry to its end.
  void inquire() {
    ASSERT_EQ(bt(1).count, 0);
    EXPECT_EQ(bt(2).count, -1);
    ASSERT_TRUE(log_.wait_for("BT_DISCOVERY_STOPPED", 1, kWatchdogMs));
  }

  ScratchRoot root_;
  LogSink log_;  // outlives the stack thread, which logs through it
};

// A failed open still has to leave something that can be closed: after a refused enable or a
// missing report, close answers 0. It answers -1 when no module was loaded or when the adapter
// never reports off.
TEST_F(BtCommand, OpenAndCloseFollowTheAdapter) {
  struct Case {
    const char* what;
    bool installed;
    fake_bt_script script;
    int open, close;
    const char* log;
  };
  fake_bt_script slow;
  slow.state_delay_ms = 20;
  fake_bt_script refused;
  refused.enable_status = BT_STATUS_FAIL;
  fake_bt_script never_on;
  never_on.reports_on = false;
  fake_bt_script never_off;
  never_off.reports_off = false;
  Case cases[] = {
      {"a good stack", true, {}, 0, 0, "BT disable OK"},
      {"a slow adapter", true, slow, 0, 0, "BT disable OK"},
      {"no module", false, {}, -1, -1, "BT load lib Fail"},
      {"enable refused", true, refused, -1, 0, "BT enable Fail(1)!"},
      {"never reports on", true, never_on, -1, 0, "INIT BT "},
      {"never reports off", true, never_off, 0, -1, "BT disable Fail(-1)!"},
  };
  for (const Case& c : cases) {
    // Same order as TearDown: the stack thread is gone before the inquiry state it reports into is
    // reset.
    fake_bt::uninstall();
    bt_inq_reset();
    log_.clear();
    if (c.installed) install(c.script);
    EXPECT_EQ(bt(1).count, c.open) << c.what;
    EXPECT_EQ(bt(4).count, c.close) << c.what;
    EXPECT_TRUE(log_.has(c.log)) << c.what;
    EXPECT_EQ(btIsOpened(), 0) << c.what;  // off after a close, always
  }
}

// Opening again answers -1 and adds no call to the stack. Closing switches the adapter off but
// doesn't unload the module, which is why the second real opening raises the enable count to 2
// with no cleanup in between.
TEST_F(BtCommand, OpenWhileOnLeavesTheStackAlone) {
  install({});
  EXPECT_EQ(bt(1).count, 0);
  std::vector<std::string> calls = fake_bt::calls();
  EXPECT_EQ(calls,
            std::vector<std::string>({"init", "set_os_callouts", "enable"}));
  EXPECT_EQ(bt(1).count, -1);
  EXPECT_EQ(fake_bt::calls(), calls);
  // Off again (the module stays loaded) and on again.
  EXPECT_EQ(bt(4).count, 0);
  EXPECT_EQ(bt(1).count, 0);
  EXPECT_EQ(count_of(fake_bt::calls(), "enable"), 2);
  EXPECT_EQ(count_of(fake_bt::calls(), "cleanup"), 0);
}

// Sub-command 2 both starts the inquiry and polls it: -1 when it starts, -1 while it runs, 0 once
// it has ended with a device. The script holds the inquiry open until finish_discovery, so the
// middle state can be checked without racing the stack thread.
TEST_F(BtCommand, ThePollsFollowTheInquiry) {
  fake_bt_script script;
  script.holds_discovery = true;
  script.devices = {device({0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, "hs", -60)};
  install(script);
  ASSERT_EQ(bt(1).count, 0);
  EXPECT_EQ(bt(3).count, -1);  // no inquiry yet
  EXPECT_TRUE(log_.has("BT get INQ result failed! sInqStatus = -4"));
  EXPECT_EQ(bt(2).count, -1);
  EXPECT_TRUE(log_.has("BT IRQ:Begin to Search!"));
  ASSERT_TRUE(log_.wait_for("BT_DISCOVERY_STARTED", 1, kWatchdogMs));
  EXPECT_EQ(bt(2).count, -1);
  EXPECT_TRUE(log_.has("BT_STATUS_INQUIRING with no device found now!"));
  // The second poll came while the search was running and must not start another.
  EXPECT_EQ(count_of(fake_bt::calls(), "start_discovery"), 1);
  fake_bt::finish_discovery();
  ASSERT_TRUE(log_.wait_for("BT_DISCOVERY_STOPPED", 1, kWatchdogMs));
  EXPECT_EQ(bt(2).count, 0);
  EXPECT_EQ(btGetInquireStatus(), BT_STATUS_INQUIRE_END);
  Reply first = bt(3);
  EXPECT_EQ(first.count, 6);
  // The address is sent last byte first, the reverse of the text form in the log.
  EXPECT_EQ(first.bytes, bytes({0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
  Reply with_rssi = bt(5);
  EXPECT_EQ(with_rssi.count, 10);
  // The same six bytes followed by the signal strength as a four-byte number, low byte first: -60
  // is 0xffffffc4 and arrives as c4 ff ff ff.
  EXPECT_EQ(with_rssi.bytes, bytes({0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xc4,
                                    0xff, 0xff, 0xff}));
  EXPECT_TRUE(log_.has("BT first found dev = 11:22:33:44:55:66"));
  EXPECT_TRUE(log_.has("bt rssi_value = -60"));
}

// The poll that finds an ended but empty inquiry answers -1 and sets the state back to idle. It
// does not search itself; the next poll does, which makes two searches in all.
TEST_F(BtCommand, AnInquiryThatFindsNothingStartsAgain) {
  install({});
  inquire();
  EXPECT_EQ(bt(2).count, -1);
  EXPECT_TRUE(log_.has("BT_STATUS_INQUIRE_END with no device found!"));
  EXPECT_EQ(btGetInquireStatus(), BT_STATUS_INQUIRE_IDLE);
  EXPECT_EQ(bt(3).count, -1);
  EXPECT_EQ(bt(2).count, -1);
  EXPECT_EQ(log_.count("BT IRQ:Begin to Search!"), 2);
  EXPECT_EQ(count_of(fake_bt::calls(), "start_discovery"), 2);
}

// Fourteen reports arrive: thirteen addresses, the first of them twice. The repeat is dropped,
// twelve are stored, and the last address meets a full list.
TEST_F(BtCommand, TheListHoldsTwelveDevicesOnceEach) {
  fake_bt_script script;
  for (int i = 0; i < 13; i++) {
    script.devices.push_back(device({0x40, 0, 0, 0, 0, i}, "dev", -40 - i));
    if (i == 0)  // the first one again, at once
      script.devices.push_back(device({0x40, 0, 0, 0, 0, 0}, "dev", -99));
  }
  std::string long_name(40, 'n');
  script.devices[1].name = long_name;  // the repeat's long name: not kept
  // Index 2 in the script is the second address, because the repeat sits at index 1. It ends up as
  // list[1], where 19 of its 40 characters are kept.
  script.devices[2].name = long_name;
  install(script);
  inquire();
  // One place more than the limit, and the call asks for that many, so a thirteenth stored device
  // would show up in the count.
  bt_inq_device list[BT_INQ_MAX_DEVICES + 1];
  memset(list, 0, sizeof list);
  EXPECT_EQ(btGetInquireResult(list, BT_INQ_MAX_DEVICES + 1), 12);
  for (int i = 0; i < 12; i++) {
    EXPECT_EQ(list[i].addr[5], i) << i;
    EXPECT_EQ(list[i].rssi, -40 - i) << i;
  }
  EXPECT_STREQ(list[0].addr_text, "40:00:00:00:00:00");
  EXPECT_EQ(list[0].rssi, -40);  // the repeat changed nothing
  EXPECT_EQ(std::string(list[1].name), long_name.substr(0, 19));
  EXPECT_EQ(log_.count("BT inquiry device was OLD:64:0:0:0:0:0"), 1);
  EXPECT_EQ(log_.count("BT inquiry device list was full!"), 1);
  EXPECT_TRUE(log_.has("BT totally found (12) device(s)."));
  EXPECT_EQ(bt(2).count, 0);
}

// No stack is installed, yet each sub-command has to answer -1 and log its reason. 9 is not a
// known one and is refused the same way.
TEST_F(BtCommand, CommandsWithoutTheStack) {
  struct Case {
    int sub, count;
    const char* log;
  } cases[] = {
      {2, -1, "Device is not available"},
      {3, -1, "BT get INQ result failed! sInqStatus = -4"},
      {4, -1, "sBtInterface=NULL"},
      {5, -1, "BT get INQ result failed!"},
      {9, -1, "Return Value:-1"},
  };
  for (const Case& c : cases) {
    log_.clear();
    Reply r = bt(c.sub);
    EXPECT_EQ(r.count, c.count) << c.sub;
    EXPECT_TRUE(log_.has(c.log)) << c.sub;
    EXPECT_TRUE(log_.has("BT Test CMD:" + std::to_string(c.sub))) << c.sub;
  }
}

// A report without a usable address, null or five bytes long, is dropped with a log line. Other
// faults cost just the field: a negative name length gives an empty name, and a missing signal
// strength gives 0.
TEST_F(BtCommand, ReportsWithoutAnAddressOrWithBadValuesAreSkipped) {
  fake_bt_device no_addr = device({1, 2, 3, 4, 5, 6}, "x", -1);
  no_addr.addr_null = true;
  fake_bt_device short_addr = device({1, 2, 3, 4, 5, 7}, "y", -1);
  short_addr.addr_len = 5;
  fake_bt_device bad_name = device({1, 2, 3, 4, 5, 8}, "z", -70);
  bad_name.name_len = -3;
  fake_bt_device no_rssi = device({1, 2, 3, 4, 5, 9}, "w", -70);
  no_rssi.has_rssi = false;
  fake_bt_script script;
  script.devices = {no_addr, short_addr, bad_name, no_rssi};
  install(script);
  inquire();
  bt_inq_device list[BT_INQ_MAX_DEVICES];
  // Has to stop the test on failure, since `list` isn't initialised and the lines below read its
  // first two entries.
  ASSERT_EQ(btGetInquireResult(list, BT_INQ_MAX_DEVICES), 2);
  EXPECT_STREQ(list[0].addr_text, "01:02:03:04:05:08");
  EXPECT_STREQ(list[0].name, "");
  EXPECT_EQ(list[0].rssi, -70);
  EXPECT_EQ(list[1].rssi, 0);
  EXPECT_EQ(log_.count("BT found device without an address"), 2);
}

}  // namespace
