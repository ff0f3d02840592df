/*
 * Runs the Bluetooth scan, its test item, its pretest and its screen against a scripted fake
 * stack. A test fills a script, installs it, starts a scan and then checks the order of the stack
 * calls, the device list, the stored result of id 21 and the coloured pixels of the text rows. The
 * device list lives in bt_scan_state, which the whole process shares, so it is read under its lock
 * and reset around each test. The item scans into a list of its own, while a series' scan leaves
 * the shared list for the pretest and the screen.
 */
#include <string.h>

#include <string>
#include <vector>

#include "bt_scan.h"
#include "fake_bluetooth.h"
#include "radio_fixture.h"
#include "test_items.h"

namespace {

// Addresses differ only in their last byte: 0x5f gives "0A:1B:2C:3D:4E:5F" in the list.
fake_bt_device device(uint8_t last, const char* name) {
  fake_bt_device d;
  uint8_t addr[6] = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, last};
  memcpy(d.addr, addr, sizeof(addr));
  d.name = name;
  return d;
}

// The index becomes the last address byte, so the devices stay distinct up to 256 of them.
std::vector<fake_bt_device> distinct(int n) {
  std::vector<fake_bt_device> v;
  for (int i = 0; i < n; i++)
    v.push_back(device((uint8_t)i, ("dev" + std::to_string(i)).c_str()));
  return v;
}

class BtItem : public RadioItemTest {
 protected:
  void SetUp() override {
    RadioItemTest::SetUp();
    bt_scan_reset();
  }
  void TearDown() override {
    fake_bt::uninstall();
    bt_scan_reset();
    RadioItemTest::TearDown();
  }
  // Takes a copy under the lock, one "address name" string per device, in the order of the list.
  static std::vector<std::string> listed() {
    std::vector<std::string> out;
    pthread_mutex_lock(&bt_scan_state.lock);
    for (int i = 0; i < bt_scan_state.count; i++)
      out.push_back(std::string(bt_scan_state.devices[i].addr_text) + " " +
                    bt_scan_state.devices[i].name);
    pthread_mutex_unlock(&bt_scan_state.lock);
    return out;
  }
  static int calls_of(const std::string& op) {
    int n = 0;
    // Compares the whole text, so a call recorded with arguments must be given with them, as in
    // "set_adapter_property 7 1 2".
    for (const std::string& c : fake_bt::calls()) n += c == op;
    return n;
  }
};

TEST_F(BtItem, FirstDeviceFoundPassesAndTheStackGoesDownInOrder) {
  fake_bt_script script;
  // The scan asks for a cancel at the first device, and the fake honours it, so the second is
  // never reported.
  script.devices = {device(0x5f, "headset"), device(0x60, "never reached")};
  fake_bt::install(script);
  EXPECT_EQ(test_bt_start(), 1);
  EXPECT_EQ(stored(21), 1);
  EXPECT_EQ(
      fake_bt::calls(),
      (std::vector<std::string>{"init", "set_os_callouts", "enable",
                                "set_adapter_property 7 1 2", "start_discovery",
                                "cancel_discovery", "disable", "cleanup"}));
  EXPECT_EQ(bt_device_count(), 0);  // the test used its own list
  EXPECT_FALSE(bt_scan_running());

  // The same scan as a series runs it keeps its list for the pretest.
  eng_bt_scan_start();
  EXPECT_EQ(listed(), std::vector<std::string>{"0A:1B:2C:3D:4E:5F headset"});
  EXPECT_EQ(test_bt_pretest(), 1);
  EXPECT_EQ(bt_device_count(), 1);
}

TEST_F(BtItem, ScanOutcomes) {
  fake_bt_device short_addr = device(1, "short"), no_addr = device(2, "none");
  // A five-byte or missing address cannot identify a device, so these two must be dropped. The
  // three below have only bad names and stay in the list.
  short_addr.addr_len = 5;
  no_addr.addr_null = true;
  fake_bt_device long_name = device(3, ""), bad_len = device(4, "x"),
                 no_name = device(5, "y");
  // The long name is cut to BT_NAME_MAX characters; a negative length and a missing name both give
  // an empty one.
  long_name.name = std::string(300, 'n');
  bad_len.name_len = -5;
  no_name.name_null = true;
  struct Case {
    const char* what;
    fake_bt_script script;
    std::vector<std::string> listed;
    bool discovered;
  } cases[] = {
      {"the adapter never comes on",
       scripted<fake_bt_script>([](fake_bt_script& s) {
         s.reports_on = false;
         s.devices = distinct(1);
       }),
       {},
       false},
      {"enable fails",
       scripted<fake_bt_script>([](fake_bt_script& s) {
         s.enable_status = BT_STATUS_NOT_READY;
         s.devices = distinct(1);
       }),
       {},
       false},
      {"a device reported again before the cancel is listed once",
       scripted<fake_bt_script>([](fake_bt_script& s) {
         s.devices = {device(7, "twice"), device(7, "twice")};
         // Lets one more report through after the cancel, so the repeated device really reaches
         // the scan and has to be recognised.
         s.found_after_cancel = 1;
       }),
       {"0A:1B:2C:3D:4E:07 twice"},
       true},
      {"bad properties are bounded",
       scripted<fake_bt_script>([&](fake_bt_script& s) {
         s.devices = {short_addr, no_addr, long_name, bad_len, no_name};
         // Without this the scan would end at the first device, and the other bad ones would never
         // be tried.
         s.honours_cancel = false;
       }),
       {"0A:1B:2C:3D:4E:03 " + std::string(BT_NAME_MAX, 'n'),
        "0A:1B:2C:3D:4E:04 ", "0A:1B:2C:3D:4E:05 "},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's devices, which would otherwise stay in the shared list.
    bt_scan_reset();
    fake_bt::install(c.script);
    eng_bt_scan_start();
    EXPECT_EQ(listed(), c.listed);
    EXPECT_EQ(calls_of("start_discovery"), c.discovered ? 1 : 0);
    EXPECT_EQ(calls_of("cleanup"), 1);
    // A stack asked to come on is switched off again, even when it never
    // said it was on.
    EXPECT_EQ(calls_of("disable"),
              c.script.enable_status == BT_STATUS_SUCCESS ? 1 : 0);
    EXPECT_EQ(fake_bt::calls().back(), "cleanup");
  }
  bt_scan_reset();
  fake_bt_script none;
  none.reports_on = false;
  fake_bt::install(none);
  // Shortens the wait for an adapter that never comes on; the item must then fail and not hang.
  phone_time_set_scale(0.01);
  EXPECT_EQ(test_bt_start(), 2);
  EXPECT_EQ(stored(21), 2);
}

TEST_F(BtItem, ListHoldsTenAndTheScreenFive) {
  fake_bt_script script;
  // The fake goes on reporting after each cancel, so all eleven devices arrive.
  script.honours_cancel = false;
  script.devices = distinct(11);
  fake_bt::install(script);
  eng_bt_scan_start();
  // The eleventh device is new but finds no room. It still asks for a cancel, hence eleven cancels
  // for ten entries.
  EXPECT_EQ(bt_device_count(), BT_MAX_DEVICES);
  EXPECT_EQ(calls_of("cancel_discovery"), 11);  // each new device asks

  // Rows 4-13: five devices (address, name); row 14 "... ..."; row 15 the
  // verdict.
  ui_fill_locked();
  // Returns 0 when there is something to show and -1 for an empty list.
  EXPECT_EQ(eng_bt_display(), 0);
  // Each device takes two rows from row 4, the address in green and the name in white, so the
  // fifth name is on row 4 + 2 * 4 + 1 = 13.
  EXPECT_GT(row_pixels(4, is_green), 0);
  EXPECT_GT(row_pixels(13, is_white), 0);
  EXPECT_GT(row_pixels(14, is_white), 0);
  EXPECT_GT(row_pixels(15, is_green), 0);
  // 0x21101c is the background colour: nothing may be drawn below the verdict.
  EXPECT_EQ(row_pixels(16, [](uint32_t c) { return c != 0x21101c; }), 0);

  // Exactly five: no "... ...", the verdict right after them.
  bt_scan_reset();
  script.devices = distinct(5);
  fake_bt::install(script);
  eng_bt_scan_start();
  ui_fill_locked();
  EXPECT_EQ(eng_bt_display(), 0);
  // White here would be the "... ..." line; with five devices the row holds only the green
  // verdict.
  EXPECT_EQ(row_pixels(14, is_white), 0);
  EXPECT_GT(row_pixels(14, is_green), 0);

  bt_clear_devices();
  ui_fill_locked();
  EXPECT_EQ(eng_bt_display(), -1);
  EXPECT_GT(row_pixels(4, is_red), 0);
}

TEST_F(BtItem, TestDuringABackgroundScanKeepsItsList) {
  fake_bt_script script;
  fake_bt::install(script);
  pthread_mutex_lock(&bt_scan_state.lock);
  // Set by hand, so the test sees the state of a running scan without needing a second thread.
  bt_scan_state.background = true;  // a series' scan is on its way
  bt_scan_state.count = 1;
  strcpy(bt_scan_state.devices[0].addr_text, "00:11:22:33:44:55");
  pthread_mutex_unlock(&bt_scan_state.lock);
  // The item gives up undecided: nothing is stored, the stack is not touched and the scan's device
  // stays in the list.
  EXPECT_EQ(test_bt_start(), 0);
  EXPECT_EQ(stored(21), 0);
  EXPECT_EQ(bt_device_count(), 1);
  EXPECT_TRUE(fake_bt::calls().empty());
  eng_bt_scan_start();  // a second scan does not start beside it
  EXPECT_TRUE(fake_bt::calls().empty());

  pthread_mutex_lock(&bt_scan_state.lock);
  bt_scan_state.background = false;
  pthread_mutex_unlock(&bt_scan_state.lock);
  // The pretest judges only by the list: one device passes, and after the list is cleared it
  // fails.
  EXPECT_EQ(test_bt_pretest(), 1);
  EXPECT_EQ(stored(21), 1);
  bt_clear_devices();
  EXPECT_EQ(test_bt_pretest(), 2);
  EXPECT_EQ(stored(21), 2);
}

TEST_F(BtItem, LateReportsAfterAScanChangeNothing) {
  fake_bt_script late;
  late.reports_on = false;
  // The stack answers neither the switching on nor the switching off, so the scan ends by its
  // time-outs alone.
  late.reports_off = false;
  fake_bt::install(late);
  phone_time_set_scale(0.01);
  eng_bt_scan_start();
  ASSERT_EQ(fake_bt::calls().back(), "cleanup");

  // The ON the scan waited for comes after it ended: no property is set on
  // a forgotten interface, and nothing is left for the next scan's wait.
  ASSERT_TRUE(fake_bt::report_adapter_state(BT_STATE_ON));
  EXPECT_EQ(calls_of("set_adapter_property 7 1 2"), 0);
  pthread_mutex_lock(&bt_scan_state.lock);
  EXPECT_FALSE(bt_scan_state.enabled);
  pthread_mutex_unlock(&bt_scan_state.lock);
  // The semaphore must be at zero. A post left by the late ON would end the next scan's wait
  // before its adapter was on.
  EXPECT_NE(sem_trywait(&bt_scan_state.adapter_sem), 0);

  // The next scan starts from a clean adapter state and works.
  fake_bt_script good;
  good.devices = distinct(1);
  fake_bt::set_script(good);
  // Longer waits than before, since this scan has to receive its reports and not run into a
  // time-out.
  phone_time_set_scale(0.1);
  eng_bt_scan_start();
  EXPECT_EQ(bt_device_count(), 1);
  EXPECT_EQ(calls_of("enable"), 1);
  EXPECT_EQ(calls_of("start_discovery"), 1);
}

}  // namespace
