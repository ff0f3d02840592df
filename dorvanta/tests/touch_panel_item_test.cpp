// The touch-panel border test: the hit rule as a table, and the test driven
// by strokes on the simulated touch panel and by keys.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>

#include <vector>

#include "common/key_queue.h"
#include "item_phone.h"
#include "item_touch_panel.h"
#include "ui_fixture.h"

namespace {

struct hit_case {
  const char* what;
  int x, y;
  int side, index;
};

void check_hits(int width, int height, const std::vector<hit_case>& cases) {
  tp_geometry g;
  tp_geometry_set(&g, width, height);
  for (const hit_case& c : cases) {
    tp_cell got = tp_border_cell(&g, c.x, c.y);
    EXPECT_EQ(got.side, c.side) << width << ": " << c.what;
    if (c.side != TP_NO_CELL) {
      EXPECT_EQ(got.index, c.index) << c.what;
    }
  }
}

TEST(TouchPanelGeometry, CellsAndMargins) {
  tp_geometry g;
  tp_geometry_set(&g, 722, 1280);
  EXPECT_EQ(g.cell_w, 144);
  EXPECT_EQ(g.cell_h, 116);
  EXPECT_EQ(g.margin_x, 1);
  EXPECT_EQ(g.margin_y, 2);
}

TEST(TouchPanelGeometry, PointsHitTheirBorderCell) {
  // 720 x 1280: cells 144 x 116; the right column starts at x 576.
  check_hits(
      720, 1280,
      {
          {"top-left corner is the left column", 0, 0, TP_LEFT, 0},
          {"x = cell width is still the left column", 144, 500, TP_LEFT, 4},
          {"left column, last row", 10, 1275, TP_LEFT, 10},
          {"row 11 of a column is nothing", 10, 1276, TP_NO_CELL, 0},
          {"top-right corner is the right column", 719, 0, TP_RIGHT, 0},
          {"right column from width - cell width", 576, 300, TP_RIGHT, 2},
          {"x = width is off the screen", 720, 300, TP_NO_CELL, 0},
          {"top row, column 1", 145, 0, TP_TOP, 1},
          {"top row, column 3 at y = cell height", 575, 116, TP_TOP, 3},
          {"just below the top row", 300, 117, TP_NO_CELL, 0},
          {"bottom row from 10 cell heights", 300, 1160, TP_BOTTOM, 2},
          {"bottom row up to 11 cell heights", 300, 1276, TP_BOTTOM, 2},
          {"just above the bottom row", 300, 1159, TP_NO_CELL, 0},
          {"the middle of the screen", 360, 640, TP_NO_CELL, 0},
          {"off the left edge", -5, 300, TP_NO_CELL, 0},
          {"off the top edge", 300, -5, TP_NO_CELL, 0},
      });
}

TEST(TouchPanelGeometry, AWidthNotAMultipleOfFiveLeavesColumnFourAStrip) {
  // 722: the right column starts at 578, so 576 and 577 are column 4.
  check_hits(722, 1280,
             {
                 {"top row, column 4", 576, 50, TP_TOP, 4},
                 {"bottom row, column 4", 577, 1200, TP_BOTTOM, 4},
                 {"578 is the right column", 578, 50, TP_RIGHT, 0},
                 {"721 is the right column", 721, 1200, TP_RIGHT, 10},
             });
}

struct point {
  int x, y;
};

// One finger (protocol B, tracking id 7) dragged along `path`, a frame about
// every 40 pixels. It stays down: a lift empties the key queue, which would
// race with the verdict the test posts.
void drag(sim_input_device* touch, const std::vector<point>& path) {
  for (size_t k = 0; k + 1 < path.size(); k++) {
    point a = path[k], b = path[k + 1];
    int steps = (abs(b.x - a.x) + abs(b.y - a.y)) / 40 + 1;
    for (int i = k == 0 ? 0 : 1; i <= steps; i++) {
      sim_touch_point p = {0, 7, a.x + (b.x - a.x) * i / steps,
                           a.y + (b.y - a.y) * i / steps};
      sim_input_touch(touch, &p, 1, 1);
    }
  }
}

void lift(sim_input_device* touch) {
  sim_touch_point up = {0, -1, 0, 0};
  sim_input_touch(touch, &up, 1, 1);
}

class TouchPanelTest : public ItemTest {
 protected:
  // Starts the test and waits until its worker reads the panel.
  std::future<int> start_ready(void) {
    auto item = start(test_tp_start);
    EXPECT_TRUE(await_touch_readers());
    EXPECT_TRUE(await_key_wait());
    return item;
  }
  // The colour of the top edge of a border cell's rectangle, as the border
  // cells lie on 720 x 1280 (cells 144 x 116, margins 0 and 2).
  uint32_t left_cell_edge(int i) { return shown(72, i == 0 ? 0 : 2 + i * 116); }
  uint32_t top_cell_edge(int j) { return shown(j * 144 + 72, 0); }
  uint32_t bottom_cell_edge(int j) { return shown(j * 144 + 72, 1279); }
};

TEST_F(TouchPanelTest, AStrokeOverEveryReachableCellPassesWithoutAKey) {
  auto item = start_ready();
  // Down the left column, along the bottom row, up the right column and
  // back along the top row, ending in the title bar.
  drag(phone.touch, {{50, 10}, {50, 1200}, {670, 1200}, {670, 50}, {150, 50}});
  EXPECT_EQ(finish(item), KEY_CODE_VOLUMEDOWN);
  EXPECT_EQ(phone_verdict(1), 1);
  for (int i = 0; i < 11; i++) EXPECT_EQ(left_cell_edge(i), 0x00ff00u) << i;
  for (int j = 1; j < 4; j++) {
    EXPECT_EQ(top_cell_edge(j), 0x00ff00u) << j;
    EXPECT_EQ(bottom_cell_edge(j), 0x00ff00u) << j;
  }
  // The worker that ended the test posted its pass and nothing else.
  key_queue_push(999);
  EXPECT_EQ(ui_wait_key(), 999);
  lift(phone.touch);
}

TEST_F(TouchPanelTest, KeysEndTheTest) {
  struct key_case {
    const char* what;
    int key, stored;
  };
  const key_case cases[] = {
      {"volume-down passes", KEY_CODE_VOLUMEDOWN, 1},
      {"power fails", KEY_CODE_POWER, 2},
      {"volume-up ends without a result", KEY_CODE_VOLUMEUP, 0},
  };
  for (const key_case& c : cases) {
    result_store_reset();
    auto item = start_ready();
    // A few cells reached first decide nothing.
    drag(phone.touch, {{50, 10}, {50, 400}});
    press(c.key);
    EXPECT_EQ(finish(item), c.key) << c.what;
    EXPECT_EQ(phone_verdict(1), c.stored) << c.what;
    key_queue_push(999);
    EXPECT_EQ(ui_wait_key(), 999) << c.what << ": a stale verdict was left";
  }
  lift(phone.touch);
}

TEST_F(TouchPanelTest, OnlyAReportedYPositionReachesACell) {
  auto item = start_ready();
  size_t before = flips();
  // A finger down at (50, 50), then reports that carry X alone, as a
  // driver sends for a purely horizontal move: no line, no cell.
  sim_touch_point p = {0, 7, 50, 50};
  sim_input_touch(phone.touch, &p, 1, 1);
  for (int x = 60; x <= 700; x += 40) {
    sim_input_event(phone.touch, EV_ABS, ABS_MT_POSITION_X, x);
    sim_input_event(phone.touch, EV_SYN, SYN_REPORT, 0);
  }
  // One Y report ends the move: one line to (700, 60) in the right column.
  sim_input_event(phone.touch, EV_ABS, ABS_MT_POSITION_Y, 60);
  sim_input_event(phone.touch, EV_SYN, SYN_REPORT, 0);
  EXPECT_TRUE(await_flips(before + 1));
  press(KEY_CODE_POWER);
  EXPECT_EQ(finish(item), KEY_CODE_POWER);
  EXPECT_EQ(flips(), before + 1);
  EXPECT_EQ(shown(648, 0), 0x00ff00u) << "right column, row 0 reached";
  EXPECT_EQ(top_cell_edge(2) & 0xffff00, 0xff0000u) << "top row untouched";
  lift(phone.touch);
}

TEST_F(TouchPanelTest, WildPositionsFromTheDriverReachNoCell) {
  auto item = start_ready();
  size_t before = flips();
  // Far off every edge: each segment is drawn (and flipped) but hits
  // nothing, and none of them overflows on the way.
  for (point p : std::vector<point>{
           {50, 50}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, 60}}) {
    sim_touch_point f = {0, 7, p.x, p.y};
    sim_input_touch(phone.touch, &f, 1, 1);
  }
  EXPECT_TRUE(await_flips(before + 3));
  press(KEY_CODE_POWER);
  EXPECT_EQ(finish(item), KEY_CODE_POWER);
  EXPECT_EQ(flips(), before + 3);
  EXPECT_EQ(left_cell_edge(1) & 0xffff00, 0xff0000u);
  EXPECT_EQ(shown(648, 0) & 0xffff00, 0xff0000u) << "right column, row 0";
  lift(phone.touch);
}

TEST_F(TouchPanelTest, APanelThatCannotBeReadFailsWithoutTheOperator) {
  struct device_case {
    const char* what;
    void (*prepare)(void);
  };
  const device_case cases[] = {
      {"no device of the configured name",
       [] { use_config(kFourKeys, 1, "no-such-panel"); }},
      {"no touch-screen name configured", [] { use_config(kFourKeys, 1, ""); }},
      {"axis ranges not readable",
       [] { set_touch_panel("sim-touchscreen", {}); }},
      {"a maximum of 0",
       [] { set_touch_panel("sim-touchscreen", touch_axes(true, 0, 1280)); }},
  };
  for (const device_case& c : cases) {
    result_store_reset();
    c.prepare();
    auto item = start(test_tp_start);
    EXPECT_EQ(finish(item), KEY_CODE_POWER) << c.what;
    EXPECT_EQ(phone_verdict(1), 2) << c.what;
    use_config(kFourKeys);
    set_touch_panel("sim-touchscreen", touch_axes(true));
  }
}

}  // namespace
