// Commands 12 and 18 through the dispatcher: lights and vibrator on fake
// modules, the OTG, flash, headset, RGB LED and battery nodes as files of a
// scratch phone, the judged screens with keys injected while they wait.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "battery.h"
#include "command_table.h"
#include "common/key_queue.h"
#include "fake_lights.h"
#include "fake_vibrator.h"
#include "graphics_testing.h"
#include "lights.h"
#include "log_sink.h"
#include "memory_backend.h"
#include "node_writes.h"
#include "platform/command_runner.h"
#include "platform/wait_time.h"
#include "scratch_root.h"
#include "screen.h"
#include "sleeper.h"
#include "verdicts.h"
#include "vibrator.h"
#include "wait_watch.h"

namespace {

// Leaves room to see past a reply. BatteryTemperatureStaysInItsFourBytes compares the twelve bytes
// after a four-byte answer with the fill value, so its literal 12 has to change together with this
// number.
const int kReplyArea = 16;

struct Reply {
  int count;
  std::vector<int> bytes;  // the first `count` bytes
  std::vector<int> area;   // the first 16 bytes of the reply area (0xee before)
};

// Builds a request of eight header bytes and three data bytes, with the length 11 in byte 4 and
// the command in byte 7, and hands it to the real dispatcher. Data bytes a caller leaves out go as
// 0. A negative count leaves `bytes` empty because the copy loop doesn't run, while `area` is
// filled whatever the count.
Reply dispatch(int cmd, int d0, int d1 = 0, int d2 = 0) {
  unsigned char req[TEST_REQ_MAX] = {1,  0, 0,    0,
                                     11, 0, 0x38, (unsigned char)cmd};
  req[8] = (unsigned char)d0;
  req[9] = (unsigned char)d1;
  req[10] = (unsigned char)d2;
  unsigned char rsp[TEST_RSP_CAPACITY];
  // A fill other than 0 lets a test tell a byte the command wrote as 0 from one it never touched.
  memset(rsp, 0xee, sizeof rsp);
  int n = test_DoTest(req, 11, rsp, TEST_RSP_CAPACITY);
  Reply r{n, {}, {}};
  for (int i = 0; i < n; i++) r.bytes.push_back(rsp[i]);
  for (int i = 0; i < kReplyArea; i++) r.area.push_back(rsp[i]);
  return r;
}

// The program's sleeps, at once; the current node is rewritten at each
// sleep when a list of samples is set (the sampling hook).
std::vector<long> g_sleeps;
// What the current node will hold after each coming sleep. The first reading isn't in here: the
// test writes it to the node itself before it dispatches.
std::vector<std::string> g_samples;
size_t g_next_sample;
// The sleeper and the shell are plain functions and can't reach the fixture's members, so SetUp
// lends them the scratch phone through this pointer.
const ScratchRoot* g_root;
const char kCurrentNode[] = "/sys/class/power_supply/battery/real_time_current";

// Returns at once, so the program's pauses cost no time and can be compared as a list. Once the
// samples run out, the node keeps the last one.
void record_sleep(long ms) {
  g_sleeps.push_back(ms);
  if (g_next_sample < g_samples.size())
    g_root->write(kCurrentNode, g_samples[g_next_sample++]);
}

// The shell: every command recorded with how many light calls came
// before it; the OTG driver answers "disabled" once told to disable.
struct shell_command {
  std::string text;
  size_t light_calls_before;
};
std::vector<shell_command> g_shell;
// A result to force on each command, such as 1 << 8 for a failing one. 0 forces nothing, and the
// handler then answers -2.
int g_shell_status;
bool g_otg_driver_disables;

// Stands in for the shell. After the -2 the command is still carried out, as FlashValue shows by
// finding the echoed text in the node with "ret = 0" in the log. The OTG disable is the exception:
// a plain echo would leave the word "disable" in host_enable, so this writes the driver's answer
// "disabled" and reports success itself.
int shell(const char* command, char*, size_t) {
  g_shell.push_back({command, fake_lights::calls().size()});
  std::string c = command;
  if (g_otg_driver_disables && c.find("echo disable > ") == 0) {
    g_root->write("/sys/devices/20200000.usb/host_enable", "disabled");
    return 0;
  }
  return g_shell_status != 0 ? g_shell_status : -2;
}

std::vector<std::string> shell_texts() {
  std::vector<std::string> out;
  for (const shell_command& c : g_shell) out.push_back(c.text);
  return out;
}

// Every test starts from a healthy phone with working fake modules and then breaks the one thing
// it is about. The code under test keeps state outside the fixture (open lights, the vibrator, the
// key queue, the verdicts, the command table), so both ends of a test reset it.
class BoardOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    g_root = &root_;
    g_sleeps.clear();
    g_samples.clear();
    g_next_sample = 0;
    g_shell.clear();
    g_shell_status = 0;
    g_otg_driver_disables = true;
    brim_set_sleeper(record_sleep);
    phone_command_set_handler(shell);
    gr_testing_reset();
    brim::screen_testing_reset();
    memory_backend_setup(&mem_, 720, 1280, 0, 2);
    brim::screen_testing_backend(&mem_.base);
    // A key left over from an earlier test would answer the first judged screen before its own key
    // arrives.
    ui_clear_key_queue();
    skd_reset();
    lights_reset();
    vib_reset();
    fake_lights::install({});
    fake_vibrator::install({});
    // Cleared before registering, so the table holds the built-in commands and nothing a former
    // test added.
    test_table_clear();
    test_register_builtins();
    lay_out_good_phone();
  }
  void TearDown() override {
    // The helper thread may still be about to push its key. Waiting here, before the queue is
    // cleared below, keeps that key out of the next test.
    if (answer_.valid()) answer_.wait();
    lights_reset();
    vib_reset();
    fake_lights::uninstall();
    fake_vibrator::uninstall();
    phone_command_set_handler(nullptr);
    brim_set_sleeper(nullptr);
    // JudgedKeyLight changes the scale, and it is global, so it must not outlive the test.
    phone_time_set_scale(0);
    brim::screen_testing_backend(nullptr);
    gr_testing_reset();
    ui_clear_key_queue();
    // root_ is destroyed with the fixture, and the pointer would dangle.
    g_root = nullptr;
  }
  // The state in which the commands succeed. Tests overwrite or unlink single nodes from here, so
  // a changed default can alter cases that never mention the node.
  void lay_out_good_phone() {
    for (const char* led : {"red", "green", "blue", "keyboard-backlight"})
      root_.write(std::string("/sys/class/leds/") + led + "/brightness", "0");
    root_.write("/sys/class/misc/zelq_flash/test", "");
    root_.write("/sys/bus/platform/drivers/dwc_otg/is_support_otg", "1\n");
    root_.write("/sys/devices/20200000.usb/host_enable", "enabled");
    root_.write("/sys/devices/20200000.usb/otg_status", "low\n");
    root_.write("/sys/devices/20200000.usb/vbus_control", "off\n");
    root_.write("/sys/kernel/headset/state", "1\n");
    root_.write("/sys/class/power_supply/battery/temp", "300\n");
    root_.write("/sys/class/power_supply/battery/stop_charge", "0");
    root_.write(kCurrentNode, "500\n");
    root_.write("/sys/class/power_supply/zelqfgu/fgu_current", "100\n");
  }
  // Pushes `key` once the program waits for one (nothing for key 0).
  void answer_when_waiting(int key) {
    // The wait counter is read on the test's own thread before the helper starts. Read inside the
    // helper, it could already include the wait meant to be answered, and the key would then hold
    // out for a second one.
    unsigned long start = watch_.now();
    answer_ = std::async(std::launch::async, [this, key, start] {
      if (key != 0 && watch_.until(start + 1)) key_queue_push(key);
    });
  }
  // Flattens each recorded write to "node text", for example "/sys/class/leds/red/brightness 200",
  // so order and values are compared in one go.
  std::vector<std::string> node_writes() {
    std::vector<std::string> out;
    for (const node_write_record& r : node_write_records(root_))
      out.push_back(r.node + " " + r.text);
    return out;
  }
  ScratchRoot root_;
  LogSink log_;
  WaitWatch watch_;
  memory_backend mem_;
  // Declared last and so destroyed first: the future of an async task blocks until the task ends,
  // which keeps watch_ alive for as long as the helper uses it.
  std::future<void> answer_;
};

using Strings = std::vector<std::string>;
using Bytes = std::vector<int>;

// The first light command after a reset opens all three devices in this order, whichever light it
// is meant for.
const Strings kOpens = {"open backlight", "open keyboard", "open buttons"};

Strings with_opens(const Strings& rest) {
  Strings all = kOpens;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

// The level is repeated in the three colour bytes under a full ff: 50 is 0x32 and gives ff323232,
// 200 is 0xc8 and gives ffc8c8c8. Level 0 is also the signal to close all the devices, even when
// the command concerns one light.
TEST_F(BoardOutputs, BacklightAndKeyLightLevels) {
  struct {
    const char* what;
    int sub, level;
    Strings calls;
  } cases[] = {
      {"LCD at 50", 0, 50, with_opens({"set backlight ff323232"})},
      {"LCD off closes every device", 0, 0,
       with_opens({"set backlight ff000000", "close backlight",
                   "close keyboard", "close buttons"})},
      {"key light on the buttons device", 2, 200,
       with_opens({"set buttons ffc8c8c8"})},
      {"key light off", 2, 0,
       with_opens({"set buttons ff000000", "close backlight", "close keyboard",
                   "close buttons"})},
  };
  for (const auto& c : cases) {
    // Without the reset, a case that follows a lit one would find the devices open, and the
    // expected opens would be missing.
    lights_reset();
    fake_lights::clear_calls();
    g_shell.clear();
    Reply r = dispatch(12, c.sub, c.level);
    EXPECT_EQ(r.count, 0) << c.what;
    EXPECT_EQ(fake_lights::calls(), c.calls) << c.what;
  }
  // Holds because the last case switches its light off. A lit case put at the end would leave the
  // three devices open.
  EXPECT_EQ(fake_lights::devices_open(), 0);
}

// The two fakes record into separate lists, so the order between them is taken from the number of
// light calls noted with the shell command: three means the opens had happened and the set had
// not.
TEST_F(BoardOutputs, BacklightSwitchesTheKeyboardLedOffFirst) {
  dispatch(12, 0, 255);
  ASSERT_EQ(g_shell.size(), 1u);
  EXPECT_EQ(g_shell[0].text,
            "echo 0 > /sys/class/leds/keyboard-backlight/brightness");
  EXPECT_EQ(g_shell[0].light_calls_before, kOpens.size());  // before the set
  EXPECT_TRUE(log_.has("####LIGHT_INDEX_BACKLIGHT off led"));
  EXPECT_TRUE(log_.has("set LCD backlight( 255 ) OK."));
  // The key light runs no shell command.
  g_shell.clear();
  dispatch(12, 2, 9);
  EXPECT_TRUE(g_shell.empty());
  EXPECT_TRUE(log_.has("####LIGHT_INDEX_BUTTONS off lcd"));
}

// The host gets 0 in all these cases, so the log is the one place where the failure shows. The
// script names the devices the module lacks and then the status its calls return.
TEST_F(BoardOutputs, LightsWithoutModuleDeviceOrSuccessStillAnswerZero) {
  struct {
    const char* what;
    bool module;
    fake_lights_script script;
    int sub;
    const char* log;
  } cases[] = {
      {"no module", false, {}, 0, "hw_get_module('lights') error: -2"},
      {"no backlight device",
       true,
       {{"backlight"}, 0},
       0,
       "No LCD light device"},
      {"no buttons device",
       true,
       {{"buttons"}, 0},
       2,
       "No buttons light device"},
      {"the device fails",
       true,
       {{}, -5},
       0,
       "set LCD backlight( 7 ) Fail(-5)!"},
  };
  for (const auto& c : cases) {
    // Forgets the module of the case before; otherwise the devices opened there would still serve
    // this one.
    lights_reset();
    if (c.module)
      fake_lights::install(c.script);
    else
      fake_lights::uninstall();
    // Keeps a message of an earlier case from satisfying this case's check.
    log_.clear();
    Reply r = dispatch(12, c.sub, 7);
    EXPECT_EQ(r.count, 0) << c.what;
    EXPECT_TRUE(log_.has(c.log)) << c.what;
  }
}

// Calls the functions directly, since the dispatcher answers 0 and hides their results. Opening
// twice is no error: the second call logs and returns 0.
TEST_F(BoardOutputs, SetLightRefusesWhatItCannotSet) {
  EXPECT_EQ(set_light(0, 10), -1);  // not open
  EXPECT_TRUE(log_.has("light not opened!"));
  fake_lights::install({{"keyboard"}, 0});
  ASSERT_EQ(lightOpen(), 0);
  EXPECT_EQ(lightOpen(), 0);
  EXPECT_TRUE(log_.has("ligth alread opened!"));
  fake_lights::clear_calls();
  // Slots outside the range, without a device, or with one that failed to open are refused before
  // the module is called, which is why the call list stays empty.
  for (int slot : {-1, 1, 3, 7, 8}) EXPECT_EQ(set_light(slot, 10), -1) << slot;
  EXPECT_TRUE(fake_lights::calls().empty());
  EXPECT_EQ(set_light(2, 10), 0);
  // Closing and opening again leaves no device behind.
  lightClose();
  lightOpen();
  // Two are open because the script lacks the keyboard. If lightClose had left the first pair
  // behind, the count would be 4.
  EXPECT_EQ(fake_lights::devices_open(), 2);
}

// Seconds become milliseconds, so 3 gives "on 3000", and 0 means off. Switching on opens the
// device when needed, but switching off does not, hence -1 for an off that comes first. The script
// holds the results of open, on and off.
TEST_F(BoardOutputs, Vibrator) {
  struct {
    const char* what;
    bool module;
    fake_vibrator_script script;
    std::vector<int> seconds;  // one command 12/3 each
    std::vector<int> counts;
    Strings calls;
  } cases[] = {
      {"on for 3 s, then off",
       true,
       {},
       {3, 0},
       {0, 0},
       {"open vibrator", "on 3000", "off"}},
      {"off without an open", true, {}, {0}, {-1}, {}},
      {"no module, twice", false, {}, {2, 2, 0}, {-1, -1, -1}, {}},
      {"the open fails",
       true,
       {-19, 0, 0},
       {1, 1},
       {-1, -1},
       {"open vibrator"}},
      {"the device refuses: still 0",
       true,
       {0, -5, -5},
       {1, 0},
       {0, 0},
       {"open vibrator", "on 1000", "off"}},
  };
  for (const auto& c : cases) {
    vib_reset();
    if (c.module)
      fake_vibrator::install(c.script);
    else
      fake_vibrator::uninstall();
    std::vector<int> counts;
    for (int s : c.seconds) counts.push_back(dispatch(12, 3, s).count);
    EXPECT_EQ(counts, c.counts) << c.what;
    EXPECT_EQ(fake_vibrator::calls(), c.calls) << c.what;
  }
  EXPECT_TRUE(log_.has("the vib open fail !!!"));
  EXPECT_TRUE(log_.has("sVibDevice=NULL"));
}

// The layer under the command: here a device error comes back as -1. The call list at the end also
// shows that the second vibOpen made no second open and that vibClose made no call on the device.
TEST_F(BoardOutputs, VibratorCallsReportTheirResult) {
  EXPECT_EQ(vibTurnOn(1), -1);  // not open
  EXPECT_EQ(vibTurnOff(), -1);
  fake_vibrator::install({0, -5, 0});
  ASSERT_EQ(vibOpen(), 0);
  EXPECT_EQ(vibOpen(), 0);  // loaded once
  EXPECT_EQ(vibTurnOn(1), -1);
  EXPECT_TRUE(log_.has("vibrator on error: Input/output error(-5)"));
  EXPECT_EQ(vibTurnOff(), 0);
  EXPECT_EQ(vibClose(), 0);
  EXPECT_EQ(fake_vibrator::calls(),
            (Strings{"open vibrator", "on 1000", "off"}));
}

// The low half of the data byte moves to the upper half and the old upper half drops out: 0x12
// gives 0x20, 0xff gives 0xf0. A byte of 0 is a case of its own and gives 0x31, whereas 0x10,
// whose low half alone is 0, gives 0x00.
TEST_F(BoardOutputs, FlashValue) {
  struct {
    // 1 << 8 is the wait status of a command that exited with 1, and it turns the reply into -1.
    int d1, shell_status, count;
    const char* value;
  } cases[] = {
      {0, 0, 0, "0x31"},    {0x12, 0, 0, "0x20"}, {0x10, 0, 0, "0x00"},
      {0x03, 0, 0, "0x30"}, {0xff, 0, 0, "0xf0"}, {1, 1 << 8, -1, "0x10"},
  };
  for (const auto& c : cases) {
    g_shell.clear();
    g_shell_status = c.shell_status;
    Reply r = dispatch(12, 4, c.d1);
    std::string cmd =
        std::string("echo ") + c.value + " > /sys/class/misc/zelq_flash/test";
    EXPECT_EQ(r.count, c.count) << c.d1;
    EXPECT_EQ(shell_texts(), Strings{cmd}) << c.d1;
  }
  // A command the shell carries out writes the node.
  g_shell_status = 0;
  dispatch(12, 4, 0);
  // The newline comes from echo, so it proves the command ran and the value wasn't written
  // directly.
  EXPECT_EQ(root_.read("/sys/class/misc/zelq_flash/test"), "0x31\n");
  EXPECT_TRUE(
      log_.has("cmd = echo 0x31 > /sys/class/misc/zelq_flash/test,ret = 0"));
}

// The first data byte picks the action: 1 disables the host, 2 reads the ID line, 3 sets VBUS,
// with 1 for on and 2 for off in the second byte. Those three give -1 without any shell command
// when the support node reads 0, and the ID read does so too when that node is missing.
TEST_F(BoardOutputs, Otg) {
  const char* support = "/sys/bus/platform/drivers/dwc_otg/is_support_otg";
  const char* status = "/sys/devices/20200000.usb/otg_status";
  struct {
    const char* what;
    const char* support;  // null: no node
    const char* status;   // null: no node
    // Decides whether host_enable ends up as "disabled". The same echo is sent either way, so the
    // differing replies show that the command judges by the node and not by having sent the text.
    bool driver_disables;
    int d1, d2, count;
    Bytes bytes;
    Strings shell;
  } cases[] = {
      {"unsupported: disable", "0\n", "high", true, 1, 0, -1, {}, {}},
      {"unsupported: ID", "0\n", "high", true, 2, 0, -1, {}, {}},
      {"unsupported: VBUS", "0\n", "high", true, 3, 1, -1, {}, {}},
      {"no support node", nullptr, "high", true, 2, 0, -1, {}, {}},
      {"disabled",
       "1\n",
       "low",
       true,
       1,
       0,
       0,
       {},
       {"echo disable > /sys/devices/20200000.usb/host_enable"}},
      {"still enabled",
       "1\n",
       "low",
       false,
       1,
       0,
       -1,
       {},
       {"echo disable > /sys/devices/20200000.usb/host_enable"}},
      {"ID high", "1\n", "high\n", true, 2, 0, 1, {1}, {}},
      {"ID low", "1\n", "low\n", true, 2, 0, 1, {0}, {}},
      {"ID unreadable", "1\n", nullptr, true, 2, 0, -1, {}, {}},
      {"VBUS on",
       "1\n",
       "low",
       true,
       3,
       1,
       0,
       {},
       {"echo on > /sys/devices/20200000.usb/vbus_control"}},
      {"VBUS off",
       "1\n",
       "low",
       true,
       3,
       2,
       0,
       {},
       {"echo off > /sys/devices/20200000.usb/vbus_control"}},
      {"other", "1\n", "low", true, 4, 0, 0, {}, {}},
  };
  for (const auto& c : cases) {
    // Both nodes go first, so a null in the table really means an absent node and not the text of
    // the case before.
    unlink(root_.host(support).c_str());
    unlink(root_.host(status).c_str());
    if (c.support) root_.write(support, c.support);
    if (c.status) root_.write(status, c.status);
    // The "disabled" case changes this node, and the "still enabled" case after it needs the old
    // text back.
    root_.write("/sys/devices/20200000.usb/host_enable", "enabled");
    g_otg_driver_disables = c.driver_disables;
    g_shell.clear();
    Reply r = dispatch(12, 5, c.d1, c.d2);
    EXPECT_EQ(r.count, c.count) << c.what;
    EXPECT_EQ(r.bytes, c.bytes) << c.what;
    EXPECT_EQ(shell_texts(), c.shell) << c.what;
  }
}

// The reply is one byte whatever happens. A missing node shows as 0xff and not as a negative
// count, and a larger number loses its upper part: 300 is 0x12c and arrives as 0x2c.
TEST_F(BoardOutputs, HeadsetState) {
  struct {
    const char* text;  // null: no node
    int byte;
  } cases[] = {{nullptr, 0xff}, {"1\n", 1}, {"0", 0}, {"300", 0x2c}};
  for (const auto& c : cases) {
    unlink(root_.host("/sys/kernel/headset/state").c_str());
    if (c.text) root_.write("/sys/kernel/headset/state", c.text);
    Reply r = dispatch(12, 6);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.bytes, Bytes{c.byte}) << (c.text ? c.text : "no node");
  }
}

// With 1 in the second byte one colour is lit at 200, followed by a 200 ms pause. With 0 the index
// is ignored, as index 7 shows, and all three go dark with a 1 ms pause between the writes. Other
// values write nothing, and the reply is 0 throughout.
TEST_F(BoardOutputs, RgbLed) {
  const std::string red = "/sys/class/leds/red/brightness",
                    green = "/sys/class/leds/green/brightness",
                    blue = "/sys/class/leds/blue/brightness";
  struct {
    const char* what;
    int index, on;
    Strings writes;
    std::vector<long> sleeps;
  } cases[] = {
      {"index 1, on 2: nothing", 1, 2, {}, {}},
      {"index 3 on: nothing", 3, 1, {}, {}},
      {"red on", 0, 1, {red + " 200"}, {200}},
      {"blue on", 2, 1, {blue + " 200"}, {200}},
      {"off: all three", 7, 0, {red + " 0", green + " 0", blue + " 0"}, {1, 1}},
  };
  for (const auto& c : cases) {
    // The record of writes grows in a file on the scratch phone, so it is removed to compare this
    // case alone.
    unlink(root_.host(PHONE_NODE_WRITES).c_str());
    g_sleeps.clear();
    Reply r = dispatch(12, 9, c.index, c.on);
    EXPECT_EQ(r.count, 0) << c.what;
    EXPECT_EQ(node_writes(), c.writes) << c.what;
    EXPECT_EQ(g_sleeps, c.sleeps) << c.what;
  }
  // A colour without its LED: nothing is written at all.
  unlink(root_.host(blue).c_str());
  // The directory has to be empty before rmdir, so the brightness node is unlinked first.
  rmdir(root_.host("/sys/class/leds/blue").c_str());
  unlink(root_.host(PHONE_NODE_WRITES).c_str());
  // Red is asked for and red exists, yet the missing blue LED stops the write: the nodes are
  // checked before any is touched. The dispatcher turns the -1 into 0.
  EXPECT_EQ(lightSetRgb(0, 1), -1);
  EXPECT_EQ(dispatch(12, 9, 0, 0).count, 0);
  EXPECT_TRUE(node_writes().empty());
}

// The reading plus 250 is spread over four bytes, each filled to 255 before the next begins. So
// 300 gives 550, which is 255 + 255 + 40, or ff ff 28 00. Sums below 0 count as 0, so -251 equals
// -250, and four full bytes stop at 1020, which 770 reaches exactly.
TEST_F(BoardOutputs, BatteryTemperatureStaysInItsFourBytes) {
  struct {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"4", {0xfe, 0, 0, 0}},
      {"5", {0xff, 0, 0, 0}},
      {"300\n", {0xff, 0xff, 0x28, 0}},
      {"-100", {0x96, 0, 0, 0}},
      {"-250", {0, 0, 0, 0}},
      {"-251", {0, 0, 0, 0}},
      {"-999", {0, 0, 0, 0}},
      {"769", {0xff, 0xff, 0xff, 0xfe}},
      {"770", {0xff, 0xff, 0xff, 0xff}},
      {"9999", {0xff, 0xff, 0xff, 0xff}},
      {"12345", {0xff, 0xff, 0xff, 0xff}},  // 4 characters are read: 1234
      {"", {0xfa, 0, 0, 0}},                // an empty node reads 0
  };
  for (const auto& c : cases) {
    root_.write("/sys/class/power_supply/battery/temp", c.text);
    Reply r = dispatch(12, 10);
    EXPECT_EQ(r.count, 4) << c.text;
    EXPECT_EQ(r.bytes, c.bytes) << c.text;
    // Nothing written past the reply.
    EXPECT_EQ(Bytes(r.area.begin() + 4, r.area.end()), Bytes(12, 0xee))
        << c.text;
  }
  unlink(root_.host("/sys/class/power_supply/battery/temp").c_str());
  // Here a missing node is an error, unlike an empty one, which counts as the reading 0.
  EXPECT_EQ(dispatch(12, 10).count, -1);
  EXPECT_TRUE(log_.has(
      "open '/sys/class/power_supply/battery/temp' error: No such file"));
}

TEST_F(BoardOutputs, OtherSubCommandsAnswerZero) {
  // 0x20 is left out on purpose: it runs the judged screens and picks one by the next data byte.
  // The line below gives it values that pick none.
  for (int d0 : {1, 8, 11, 0x1f, 0x21, 0xff})
    EXPECT_EQ(dispatch(12, d0, 1, 1).count, 0) << d0;
  for (int d1 : {2, 4, 8}) EXPECT_EQ(dispatch(12, 0x20, d1).count, 0) << d1;
}

TEST_F(BoardOutputs, ChargerOnAndOff) {
  const char* node = "/sys/class/power_supply/battery/stop_charge";
  EXPECT_EQ(dispatch(18, 1).count, 0);
  // The length is given because the value contains a zero byte: the command writes the digit with
  // its terminator. As the node was laid out with a bare "0", the extra byte also proves that a
  // write took place.
  EXPECT_EQ(root_.read(node), std::string("0\0", 2));
  EXPECT_EQ(g_sleeps, std::vector<long>{300});
  EXPECT_EQ(dispatch(18, 3).count, 0);
  EXPECT_EQ(root_.read(node), std::string("1\0", 2));
  EXPECT_EQ(dispatch(18, 9).count, 0);
  unlink(root_.host(node).c_str());
  EXPECT_EQ(dispatch(18, 1).count, -1);
  EXPECT_EQ(dispatch(18, 3).count, -1);
}

// Twenty readings are added and their whole-number average must exceed 50. Twenty times 51 is
// 1020, average 51, and passes; 1019 gives 50 and does not. The gauge then decides, and a value
// above 0 is enough. Without the current node the gauge alone decides.
TEST_F(BoardOutputs, ChargerStatusFromTheCurrents) {
  const char* fgu = "/sys/class/power_supply/zelqfgu/fgu_current";
  Strings sum_1020(20, "51\n");
  Strings sum_1019 = sum_1020;
  sum_1019[19] = "50\n";
  struct {
    const char* what;
    Strings samples;  // empty: no current node
    const char* fgu;  // null: no node
    int count;
  } cases[] = {
      {"sum 1020", sum_1020, "0", 0},
      {"sum 1019, gauge 5", sum_1019, "5\n", 0},
      {"sum 1019, gauge 0", sum_1019, "0\n", -1},
      {"sum 1019, no gauge", sum_1019, nullptr, -1},
      {"no current node, gauge 1", {}, "1", 0},
      {"no current node, gauge -3", {}, "-3", -1},
  };
  for (const auto& c : cases) {
    unlink(root_.host(kCurrentNode).c_str());
    unlink(root_.host(fgu).c_str());
    // The first sample must be in place beforehand, as the program reads and then sleeps. Were it
    // to sleep first, it would miss this one and read the final 50 twice, for a sum of 1018 and
    // not the 1019 in the log.
    if (!c.samples.empty()) root_.write(kCurrentNode, c.samples[0]);
    if (c.fgu) root_.write(fgu, c.fgu);
    g_samples = c.samples.empty()
                    ? Strings()
                    : Strings(c.samples.begin() + 1, c.samples.end());
    g_next_sample = 0;
    g_sleeps.clear();
    EXPECT_EQ(dispatch(18, 2).count, c.count) << c.what;
    if (!c.samples.empty()) {
      // One pause follows each reading, the last included, so the twentieth finds no sample left
      // to write.
      EXPECT_EQ(g_sleeps, std::vector<long>(20, 25)) << c.what;
    }
  }
  EXPECT_TRUE(log_.has("curr = 1019,num = 20"));
  EXPECT_TRUE(log_.has("curr = 50, min = 50"));
}

// Key 114 passes (0) and 116 fails (1). Other keys and a wait that runs out both answer 2, and the
// log tells them apart, with -1 for no key.
TEST_F(BoardOutputs, JudgedKeyLight) {
  struct {
    int key;  // 0: none within the wait
    int byte;
  } cases[] = {{114, 0}, {116, 1}, {115, 2}, {158, 2}, {0, 2}};
  for (const auto& c : cases) {
    lights_reset();
    fake_lights::clear_calls();
    // The case without a key has to sit through the whole wait, so time is cut to a hundredth. The
    // others keep full time, so the helper can push its key before the wait runs out.
    phone_time_set_scale(c.key ? 1 : 0.01);
    log_.clear();
    answer_when_waiting(c.key);
    Reply r = dispatch(12, 0x20, 1);
    answer_.wait();
    EXPECT_EQ(r.count, 1) << c.key;
    EXPECT_EQ(r.bytes, Bytes{c.byte}) << c.key;
    // Two blinks at full level. No closes follow the last off, unlike command 12/2 with level 0,
    // so the next case needs lights_reset.
    EXPECT_EQ(fake_lights::calls(),
              with_opens({"set buttons ffffffff", "set buttons ff000000",
                          "set buttons ffffffff", "set buttons ff000000"}))
        << c.key;
    EXPECT_TRUE(log_.has("keybacklight test, key = " +
                         std::to_string(c.key ? c.key : -1)))
        << c.key;
  }
}

// Each pulse is an on and an off with a 100 ms pause after both, which makes six pauses for three
// pulses.
TEST_F(BoardOutputs, JudgedVibratorPulsesThreeTimes) {
  answer_when_waiting(114);
  Reply r = dispatch(12, 0x20, 3);
  EXPECT_EQ(r.bytes, Bytes{0});
  EXPECT_EQ(fake_vibrator::calls(),
            (Strings{"open vibrator", "on 2000", "off", "on 2000", "off",
                     "on 2000", "off"}));
  EXPECT_EQ(g_sleeps, std::vector<long>(6, 100));
  EXPECT_TRUE(log_.has("vibrator test, key = 114"));
  // Without a vibrator the screen still asks.
  answer_.wait();
  // Drops the vibrator opened above; uninstalling the fake alone would not make the code look for
  // the module again.
  vib_reset();
  fake_vibrator::uninstall();
  answer_when_waiting(116);
  EXPECT_EQ(dispatch(12, 0x20, 3).bytes, Bytes{1});
}

// Each colour is lit and then all three are switched off, so the twelve expected writes are one at
// 200 and three at 0 for each round.
TEST_F(BoardOutputs, JudgedRgbLightsEachColourInTurn) {
  answer_when_waiting(116);
  Reply r = dispatch(12, 0x20, 9);
  EXPECT_EQ(r.bytes, Bytes{1});
  Strings writes;
  for (const char* on : {"red", "green", "blue"}) {
    writes.push_back(std::string("/sys/class/leds/") + on + "/brightness 200");
    for (const char* off : {"red", "green", "blue"})
      writes.push_back(std::string("/sys/class/leds/") + off + "/brightness 0");
  }
  EXPECT_EQ(node_writes(), writes);
  EXPECT_TRUE(log_.has("RGB test, key = 116"));
}

// The level halves in whole numbers: 255, 127, 63, 31, 15, with 500 ms after each of the five
// steps. It then goes to 255 and to 127, and the devices are closed. Unlike the other judged
// screens, this one sends no verdict byte: the count is 0 and the result is kept in skd.
TEST_F(BoardOutputs, JudgedBacklightStepsDownAndWaitsForTheVerdict) {
  struct {
    int key;
    int verdict;
    const char* log;
  } cases[] = {{114, 0, "testBacklight pressed vol down pass"},
               {116, 1, "testBacklight pressed power fail"},
               {115, 2, "testBacklight pressed vol up test again"}};
  for (const auto& c : cases) {
    // No lights_reset is needed here: the screen closes the devices at its end, so the next run
    // opens them again as expected.
    fake_lights::clear_calls();
    g_sleeps.clear();
    // Clears the verdict of the previous key, which could otherwise pass for this one's.
    skd_reset();
    answer_when_waiting(c.key);
    Reply r = dispatch(12, 0x20, 0);
    answer_.wait();
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(skd.skd_backlight, c.verdict);
    EXPECT_TRUE(log_.has(c.log));
    EXPECT_EQ(fake_lights::calls(),
              with_opens({"set backlight ffffffff", "set backlight ff7f7f7f",
                          "set backlight ff3f3f3f", "set backlight ff1f1f1f",
                          "set backlight ff0f0f0f", "set backlight ffffffff",
                          "set backlight ff7f7f7f", "close backlight",
                          "close keyboard", "close buttons"}));
    EXPECT_EQ(g_sleeps, std::vector<long>(5, 500));
  }
  EXPECT_TRUE(log_.has("testBacklight close........."));
}

}  // namespace
