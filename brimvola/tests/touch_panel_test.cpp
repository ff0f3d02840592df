// The touch-panel checks through the dispatcher (command 12), with touches
// injected on a simulated touch device and the screen on a memory display.
#include <gtest/gtest.h>

#include <devices/sim_input.h>
#include <linux/input.h>
#include <string.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "command_table.h"
#include "common/key_queue.h"
#include "devices/device_seam.h"
#include "graphics_testing.h"
#include "log_sink.h"
#include "memory_backend.h"
#include "not_built.h"
#include "platform/wait_time.h"
#include "scratch_root.h"
#include "screen.h"
#include "touch_panel.h"
#include "verdicts.h"

namespace {

// The display size is also the axis maximum of the usual panel, so touch coordinates come back
// unscaled and can be compared directly.
const int kW = 1080, kH = 1920;

struct Reply {
  int count;
  std::vector<int> bytes;
};

// Length 11 is the 8-byte header plus three data bytes, of which the third stays 0. Sub-command
// and argument go into the first two.
Reply dispatch(int d0, int d1) {
  unsigned char req[TEST_REQ_MAX] = {1, 0, 0, 0, 11, 0, 0x38, 12};
  req[8] = (unsigned char)d0;
  req[9] = (unsigned char)d1;
  unsigned char rsp[TEST_RSP_CAPACITY];
  // The fill makes a reply byte that was counted but not written show up as 0xee instead of
  // passing for a 0 verdict.
  memset(rsp, 0xee, sizeof rsp);
  int n = test_DoTest(req, 11, rsp, TEST_RSP_CAPACITY);
  Reply r{n, {}};
  for (int i = 0; i < n; i++) r.bytes.push_back(rsp[i]);
  return r;
}

class TouchPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    gr_testing_reset();
    brim::screen_testing_reset();
    memory_backend_setup(&mem_, kW, kH, 0, 2);
    brim::screen_testing_backend(&mem_.base);
    ui_clear_key_queue();
    skd_reset();
    test_table_clear();
    test_register_builtins();
    root_.write("/sys/touchscreen/input_name", "ts_panel\n");
  }
  void TearDown() override {
    // The injector uses dev_ from its own thread, so it has to end before the device is destroyed.
    if (injector_.valid()) injector_.wait();
    sim_input_destroy(dev_);
    // Tests change the time scale for the whole program, so it is put back here.
    phone_time_set_scale(0);
    brim::screen_testing_backend(nullptr);
    gr_testing_reset();
    ui_clear_key_queue();
  }
  void make_device(const char* name, std::vector<sim_input_axis> axes) {
    // The pointer is overwritten without freeing, so a test that makes a second device destroys
    // the first one itself.
    dev_ = sim_input_create(3, name, axes.data(), (int)axes.size());
    ASSERT_NE(dev_, nullptr);
  }
  void make_panel() {
    make_device("ts_panel",
                {{ABS_MT_POSITION_X, 0, kW}, {ABS_MT_POSITION_Y, 0, kH}});
  }
  // Once the check opened the device: the touches, then (when not 0) a key.
  void inject(std::vector<std::pair<int, int>> points, int key,
              std::string wait_text = "") {
    // The lambda copies the points and texts, because inject returns before they are used. The
    // fixture's members are reached through this, so the fixture must outlive the task.
    injector_ = std::async(std::launch::async, [=] {
      // Touches sent before the check has found the device could be lost. On a time-out the task
      // just ends, and the test fails on the reply instead.
      if (!log_.wait_for("name right tp_name = ts_panel")) return;
      for (auto p : points) {
        sim_touch_point t = {0, 1, p.first, p.second};
        sim_input_touch(dev_, &t, 1, 0);
      }
      // The key ends the check, so it is held back until the log shows that the last touch was
      // handled.
      if (!wait_text.empty() && !log_.wait_for(wait_text)) return;
      if (key) key_queue_push(key);
    });
  }
  ScratchRoot root_;
  LogSink log_;
  memory_backend mem_;
  sim_input_device* dev_ = nullptr;
  // Declared last and so destroyed first: the future of std::async blocks until its task ends,
  // while the log and the device pointer still exist.
  std::future<void> injector_;
};

TEST_F(TouchPanel, IdentityCheck) {
  struct {
    const char* what;
    bool device;
    std::vector<sim_input_axis> axes;
    // The reply byte and the stored verdict differ on purpose in this table: a device with an X
    // maximum of 0 replies 0 but records 1. Both are needed to tell the cases apart.
    int reply, verdict;
  } cases[] = {
      {"no device", false, {}, 1, 1},
      {"X maximum 0", true, {{ABS_MT_POSITION_X, 0, 0}}, 0, 1},
      {"no axis data", true, {}, 0, 1},
      {"X maximum 1080", true, {{ABS_MT_POSITION_X, 0, kW}}, 0, 0},
  };
  for (const auto& c : cases) {
    if (c.device) make_device("ts_panel", c.axes);
    Reply r = dispatch(7, 1);
    EXPECT_EQ(r.count, 1) << c.what;
    EXPECT_EQ(r.bytes, std::vector<int>{c.reply}) << c.what;
    EXPECT_EQ(skd.skd_tp_r, c.verdict) << c.what;
    sim_input_destroy(dev_);
    // Clearing the pointer keeps TearDown from destroying the same device again, and the next case
    // starts without one.
    dev_ = nullptr;
  }
}

TEST_F(TouchPanel, NameFileLineEndAndOtherDevices) {
  // This device has a valid X axis, so only its name can be the ground for refusing it.
  make_device("gpio-keys", {{ABS_MT_POSITION_X, 0, kW}});
  EXPECT_LT(find_input_dev(), 0);
  sim_input_destroy(dev_);
  make_panel();
  // The name file ends in a line end and the device name does not, so finding the panel shows that
  // the line end is dropped before comparing. The caller owns the descriptor and closes it.
  int fd = find_input_dev();
  EXPECT_GE(fd, 0);
  if (fd >= 0) phone_dev_close(fd);
}

TEST_F(TouchPanel, PointOneTouch) {
  make_panel();
  inject({{540, 1200}}, 114, "last x=0x21C,y=0x4B0");
  Reply r = dispatch(7, 2);
  EXPECT_EQ(r.count, 4);
  // Each coordinate takes two bytes, high byte first, X before Y: 540 is 0x021C and 1200 is
  // 0x04B0.
  EXPECT_EQ(r.bytes, (std::vector<int>{0x02, 0x1C, 0x04, 0xB0}));
}

TEST_F(TouchPanel, PointTwoDistinctTouchesInOrder) {
  make_panel();
  // The repeated point counts once; the second distinct one ends the check.
  inject({{100, 200}, {100, 200}, {300, 1900}}, 0);
  Reply r = dispatch(7, 2);
  EXPECT_EQ(r.count, 8);
  // 300 is 0x012C and 1900 is 0x076C. The list has two points of four bytes, so the repeated touch
  // left no entry.
  EXPECT_EQ(r.bytes,
            (std::vector<int>{0x00, 100, 0x00, 200, 0x01, 0x2C, 0x07, 0x6C}));
  EXPECT_EQ(skd.skd_tp_r, 0);
}

TEST_F(TouchPanel, PointWithoutTouches) {
  make_panel();
  struct {
    const char* what;
    int key, verdict;
  } cases[] = {{"time-out", 0, 1},
               {"key 115: not tested", 115, 2},
               {"key 116", 116, 1},
               {"key 114", 114, 0}};
  for (const auto& c : cases) {
    // The time-out case shrinks the wait to a hundredth; the key cases run at full length so that
    // the key arrives well before the deadline.
    phone_time_set_scale(c.key ? 1 : 0.01);
    // The injector waits for the record of the device being found. One left over from the previous
    // case would release it too early.
    log_.clear();
    if (c.key) inject({}, c.key);
    Reply r = dispatch(7, 2);
    if (injector_.valid()) injector_.wait();
    EXPECT_EQ(r.count, 1) << c.what;
    EXPECT_EQ(r.bytes, std::vector<int>{c.verdict}) << c.what;
  }
}

TEST_F(TouchPanel, ScalingWithMaximumZero) {
  make_device("ts_panel",
              {{ABS_MT_POSITION_X, 0, 0}, {ABS_MT_POSITION_Y, 0, 0}});
  inject({{500, 700}}, 114, "last x=0x0,y=0x0");
  Reply r = dispatch(7, 2);
  // With both maxima 0, the touch at 500, 700 is reported as 0, 0. It still counts as a touch, so
  // four bytes come back and not a single verdict byte.
  EXPECT_EQ(r.bytes, (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(TouchPanel, GridCells) {
  test_result_init();
  area_rectangle_init();
  ASSERT_EQ(tp_grid_count(), 4);
  // 1920 / 11 is rounded down to 174, so the grid ends at 1914 and the last rows of the screen
  // belong to no cell.
  const int w = kW / 5, h = kH / 11;  // 216 x 174
  // Cells are numbered by side: the left column from 0, the right from 11, the top row from 22 and
  // the bottom row from 27. So y = 2h on the right is 11 + 2 = 13, and x = 2w + 5 at the top is 22
  // + 2 = 24.
  struct {
    const char* what;
    int x, y, cell;  // -1: nothing marked
  } cases[] = {
      {"left column top", 0, h + 1, 1},
      {"left column, x = w", w, 5 * h, 5},
      {"left column, last", 10, 11 * h - 1, 10},
      {"left column below the grid", 10, 11 * h + 5, -1},
      {"right column", kW - w, 2 * h, 13},
      {"right column, last pixel", kW - 1, 10 * h, 21},
      {"right edge, off screen", kW, 3 * h, -1},
      {"top middle", 2 * w + 5, 10, 24},
      {"top, y = h", 3 * w + 5, h, 25},
      {"bottom middle", w + 5, 10 * h + 3, 28},
      {"band between", 2 * w + 5, 5 * h, -1},
      {"left column, first cell", w / 2, 0, 0},
  };
  int count = 4;
  for (const auto& c : cases) {
    area_rectangle_check(c.x, c.y);
    if (c.cell >= 0) {
      EXPECT_TRUE(tp_grid_marked(c.cell)) << c.what;
      count++;
    }
    EXPECT_EQ(tp_grid_count(), count) << c.what;
  }
  // No case touched this cell; it is one of the four already marked after area_rectangle_init.
  EXPECT_TRUE(tp_grid_marked(22));
  // A cell already marked is not counted again.
  area_rectangle_check(0, h + 1);
  EXPECT_EQ(tp_grid_count(), count);
}

// Gives the middle of each cell still open, down the left side, along the bottom, up the right and
// back along the top. That is 11 + 3 + 11 + 3 = 28 points, which with the four marked at the start
// makes 32.
std::vector<std::pair<int, int>> every_cell() {
  const int w = kW / 5, h = kH / 11;
  std::vector<std::pair<int, int>> pts;
  for (int i = 0; i < 11; i++) pts.push_back({w / 2, h * i + h / 2});
  for (int i = 1; i < 4; i++) pts.push_back({w * i + w / 2, 10 * h + h / 2});
  for (int i = 10; i >= 0; i--) pts.push_back({kW - w / 2, h * i + h / 2});
  for (int i = 3; i >= 1; i--) pts.push_back({w * i + w / 2, h / 2});
  return pts;
}

TEST_F(TouchPanel, GridTracedWholeBorderPassesWithoutKey) {
  test_result_init();
  phone_time_set_scale(0.25);  // 5 s
  make_panel();
  inject(every_cell(), 0);
  auto start = std::chrono::steady_clock::now();
  Reply r = dispatch(0x20, 7);
  EXPECT_TRUE(log_.has("rect_cnt=32"));
  EXPECT_EQ(r.bytes, std::vector<int>{0});
  // It ended at the deadline, not when the border was done.
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(4900));
  EXPECT_EQ(gr_tp_flag_get(), 0);
}

TEST_F(TouchPanel, GridVerdictByKeyOrTimeOut) {
  test_result_init();
  make_panel();
  struct {
    const char* what;
    int key, verdict;
  } cases[] = {{"114 without touches", 114, 0},
               {"116", 116, 1},
               {"115", 115, 2},
               {"time-out", 0, 1}};
  for (const auto& c : cases) {
    phone_time_set_scale(c.key ? 1 : 0.01);
    log_.clear();
    // The centre of the screen lies in no border cell, so the touch adds nothing to the grid and
    // the key alone decides. Its log record shows that it was handled before the key is pushed.
    if (c.key) inject({{kW / 2, kH / 2}}, c.key, "mmitesthhl 540-960");
    Reply r = dispatch(0x20, 7);
    if (injector_.valid()) injector_.wait();
    EXPECT_EQ(r.bytes, std::vector<int>{c.verdict}) << c.what;
  }
}

}  // namespace
