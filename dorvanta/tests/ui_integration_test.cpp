// The whole UI on the simulated phone: ui_init on a simulated framebuffer,
// keys, trackball and touches through simulated input devices read by the
// input thread, and the root menu driven the way an operator does.
// The UI is brought up once for the process (its input thread runs for
// the life of the process, as on the phone).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "case_tables.h"
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/ui_geometry.h"
#include "config_file.h"
#include "devices/sim_devices.h"
#include "devices/sim_input.h"
#include "menu_loops.h"
#include "platform/wait_time.h"
#include "result_store.h"
#include "ui_fixture.h"
#include "ui_init.h"
#include "wait_watch.h"

namespace {

using namespace std::chrono_literals;

struct phone {
  ScratchRoot root;
  sim_input_device* keys = nullptr;
  sim_input_device* touch = nullptr;
};
phone* the_phone;

class Phone : public ::testing::Environment {
 public:
  void SetUp() override {
    the_phone = new phone;
    ScratchRoot& root = the_phone->root;
    link_fonts(root);
    root.mkdirs("/dev/graphics");
    root.mkdirs("/dev/input");
    sim_fb_config fb = {720, 1280, 32, 0, 2, 0, 0, 0};
    ASSERT_EQ(sim_fb_install(&fb), 0);
    the_phone->keys = sim_input_create(0, "sim-keys", nullptr, 0);
    const sim_input_axis axes[] = {{ABS_MT_POSITION_X, 0, 720},
                                   {ABS_MT_POSITION_Y, 0, 1280}};
    the_phone->touch = sim_input_create(1, "sim-touch", axes, 2);
    ASSERT_NE(the_phone->keys, nullptr);
    ASSERT_NE(the_phone->touch, nullptr);
    root.write("/vendor/etc/PCBA.conf",
               "0\t1\t\n1\t1\t\n2\t1\t\n3\t1\t\nkey\tPower\t116\n");
    ASSERT_EQ(parse_config(), 0);
    config_supported_item();
    phone_time_set_scale(0.1);  // 2 s slices: a missing key ends a wait soon
    ASSERT_EQ(ui_init(), 0);
  }
  // The input thread goes on reading until the process ends; the devices
  // and the root stay until then too.
};

const auto* env = ::testing::AddGlobalTestEnvironment(new Phone);

// The next key the UI gets, or -1 when none came within the watchdog.
int next_key() {
  auto key = std::async(std::launch::async, [] {
    for (int i = 0; i < 5; i++) {
      int k = ui_wait_key();
      if (k != KEY_WAIT_TIMEOUT) return k;
    }
    return -1;
  });
  if (key.wait_for(15s) != std::future_status::ready) return -1;
  return key.get();
}

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(the_phone, nullptr);
    ui_clear_key_queue();
  }
  sim_input_device* keys() { return the_phone->keys; }
  sim_input_device* touch() { return the_phone->touch; }
};

TEST_F(Input, ThreadReadsBothDevices) {
  // Both devices were opened by ui_init before these tests.
  EXPECT_GE(sim_input_readers(keys()), 1);
  EXPECT_GE(sim_input_readers(touch()), 1);
  EXPECT_EQ(gr_fb_width(), 720);
  EXPECT_EQ(max_items, 12);
}

// Each case sends its events, then the marker key 115; the keys the UI gets
// up to the marker are what the events produced.
TEST_F(Input, EventsToKeys) {
  struct input_case {
    const char* what;
    std::function<void()> send;
    std::vector<int> keys;
  };
  sim_input_device* k = keys();
  const input_case cases[] = {
      {"a press queues its code", [&] { sim_input_key(k, 114, 1); }, {114}},
      {"a release queues nothing", [&] { sim_input_key(k, 114, 0); }, {}},
      {"a repeat queues the code again",
       [&] { sim_input_key(k, 116, 2); },
       {116}},
      {"codes from 768 are ignored", [&] { sim_input_key(k, 768, 1); }, {}},
      {"code 767 is taken", [&] { sim_input_key(k, 767, 1); }, {767}},
      {"trackball +2 +2 gives one down key",
       [&] {
         sim_input_trackball(k, 2);
         sim_input_trackball(k, 2);
       },
       {108}},
      {"trackball -4 gives one up key",
       [&] { sim_input_trackball(k, -4); },
       {103}},
      {"trackball +3 is not enough", [&] { sim_input_trackball(k, 3); }, {}},
      {"another event type resets the sum",
       [&] {
         sim_input_trackball(
             k, 3);  // left over: +3 from the case before is reset below
         sim_input_event(k, EV_MSC, MSC_SCAN, 1);
         sim_input_trackball(k, 2);
         sim_input_event(k, EV_MSC, MSC_SCAN, 1);
       },
       {}},
  };
  for (const input_case& c : cases) {
    ui_clear_key_queue();
    // A left-over trackball sum from an earlier case is cleared here.
    sim_input_event(k, EV_MSC, MSC_SCAN, 0);
    c.send();
    sim_input_key(k, 115, 1);
    std::vector<int> got;
    for (int key = next_key(); key != 115 && key != -1 && got.size() < 8;
         key = next_key())
      got.push_back(key);
    EXPECT_EQ(got, c.keys) << c.what;
  }
}

TEST_F(Input, TouchesOnRowsAndButtons) {
  struct tap_case {
    const char* what;
    int x, y, protocol_b;
    int key;
  };
  const tap_case cases[] = {
      {"second row, protocol B", 360, 236, 1, 2},
      {"left button, protocol A", 90, 1208, 0, 105},
      {"middle button", 360, 1208, 1, 107},
      {"title bar gives nothing", 360, 40, 1, 0},
  };
  for (const tap_case& c : cases) {
    ui_clear_key_queue();
    sim_touch_point down = {0, 11, c.x, c.y};
    sim_touch_point up = {0, -1, 0, 0};
    sim_input_touch(touch(), &down, 1, c.protocol_b);
    sim_input_touch(touch(), c.protocol_b ? &up : nullptr, c.protocol_b ? 1 : 0,
                    c.protocol_b);
    // The marker key comes from the touch device itself, so it is read
    // after the release (which empties the queue) and only what the
    // touch produced comes before it.
    sim_input_key(touch(), 115, 1);
    if (c.key != 0) {
      EXPECT_EQ(next_key(), c.key) << c.what;
    }
    EXPECT_EQ(next_key(), 115) << c.what;
  }
}

// The frame on display: pixel (x, y) as 0xRRGGBB, -1 without a frame.
long frame_rgb(int x, int y) {
  sim_frame f;
  if (sim_display_frame(&f) != 0) return -1;
  const uint8_t* p = f.pixels + (size_t)y * f.pitch + (size_t)x * f.pixel_bytes;
  long rgb = ((long)p[0] << 16) | (p[1] << 8) | p[2];
  sim_frame_free(&f);
  return rgb;
}

// The menu row (from 0) under the highlight bar on the frame, or -1.
int highlighted_row() {
  for (int d = 0; d < max_items; d++) {
    int y = ui_geo.title_height + d * ui_geo.item_height + 1;
    if (frame_rgb(719, y) == 0xc98fb6) return d;
  }
  return -1;
}

TEST_F(Input, OperatorDrivesTheRootMenu) {
  result_store_reset();
  menu_loops_reset();
  WaitWatch watch;
  unsigned long seq = watch.now();
  std::thread loop(show_root_menu);

  auto settle = [&](const char* what) {
    EXPECT_TRUE(watch.until(++seq)) << what;
    // Time-outs redraw nothing but start new waits: catch up with them.
    seq = watch.now();
  };
  settle("root menu shown");
  EXPECT_EQ(g_menu_loops.record.current, ROOT_MENU);
  EXPECT_EQ(highlighted_row(), 0);

  sim_input_key(keys(), 114, 1);  // volume down: highlight row 1
  settle("highlight moved");
  EXPECT_EQ(highlighted_row(), 1);

  sim_touch_point down = {0, 3, 360, 118 + 2 * 79 + 39}, up = {0, -1, 0, 0};
  sim_input_touch(touch(), &down, 1, 1);  // the third row: "- PCBA单项测试"
  sim_input_touch(touch(), &up, 1, 1);
  settle("sub-menu shown");
  EXPECT_EQ(g_menu_loops.record.current, PCBA_TEST_MENU);
  EXPECT_EQ(g_menu_loops.record.items,
            3);  // cases 1, 2, 3 (never the display test)
  EXPECT_EQ(highlighted_row(), 0);
  EXPECT_EQ(frame_rgb(717, 1280 - 142), 0xff0000);  // "返回"

  sim_input_key(keys(), 116, 1);  // power: back to the root
  settle("back at the root");
  EXPECT_EQ(g_menu_loops.record.current, ROOT_MENU);
  EXPECT_EQ(highlighted_row(), 2);                  // the row that was started
  EXPECT_EQ(frame_rgb(717, 1280 - 142), 0x21101c);  // no "返回" on the root

  g_menu_loops.root_menu_stop = 1;
  sim_input_key(keys(), 114, 1);
  auto joined = std::async(std::launch::async, [&] { loop.join(); });
  ASSERT_EQ(joined.wait_for(15s), std::future_status::ready);
}

}  // namespace
