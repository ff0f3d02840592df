// Case 1, the touch-panel border test: 32 cells around the screen's edge
// turn from red to green as a finger's stroke reaches them; reaching all 28
// that a finger can reach passes without a button. Volume-down passes,
// power fails, volume-up ends the test without a result.
#include "item_touch_panel.h"

#include <atomic>

#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "item_wait.h"
#include "result_store.h"
#include "test_items.h"
#include "test_worker.h"
#include "touch_panel_device.h"

namespace {

const int kCaseTouchPanel = 1;

struct tp_rect {
  int x1, y1, x2, y2;
  std::atomic<bool> reached;
};

// Indexed by tp_side, as kDrawnLog and tp.cells are, so the order left, right, top, bottom must
// match in all three.
const int kSideCells[4] = {TP_COLUMN_CELLS, TP_COLUMN_CELLS, TP_ROW_CELLS,
                           TP_ROW_CELLS};
const char* const kDrawnLog[4] = {"rect_r1", "rect_r2", "rect_c1", "rect_c2"};

// The start function fills this before the worker starts; from then on the worker's callbacks
// scale, draw and count while the start function waits for a key.
struct touch_panel_state {
  tp_geometry geo;
  int max_x, max_y;                   // device maxima (worker)
  int x;                              // latest scaled X position (worker)
  int last_x, last_y;                 // last scaled point, 0: none yet (worker)
  int reached_count;                  // worker
  tp_rect cells[4][TP_COLUMN_CELLS];  // by side; rows use 5 of 11
  test_worker worker;
};

touch_panel_state tp;

// Clears field by field, since the atomics keep the struct from being assigned whole.
void tp_reset(void) {
  tp.geo = tp_geometry{};
  tp.max_x = tp.max_y = 0;
  tp.x = tp.last_x = tp.last_y = 0;
  tp.reached_count = 0;
  for (auto& side : tp.cells)
    for (tp_rect& r : side) {
      r.x1 = r.y1 = r.x2 = r.y2 = 0;
      r.reached.store(false);
    }
  tp.worker.started = 0;
  tp.worker.running.store(0);
}

void draw_rectangle(const tp_rect* r) {
  ui_set_color(r->reached.load() ? UI_COLOR_GREEN : UI_COLOR_RED);
  ui_draw_line_mid(r->x1, r->y1, r->x2, r->y1);
  ui_draw_line_mid(r->x2, r->y1, r->x2, r->y2);
  ui_draw_line_mid(r->x2, r->y2, r->x1, r->y2);
  ui_draw_line_mid(r->x1, r->y2, r->x1, r->y1);
}

void set_rect(tp_rect* r, int x1, int y1, int x2, int y2) {
  r->x1 = x1;
  r->y1 = y1;
  r->x2 = x2;
  r->y2 = y2;
  r->reached.store(false);
}

// Needs tp.geo set. The outermost cells stretch to the screen's edge to take up the margins: at
// height 1280, cell_h is 116 and margin_y is 2, so row 0 spans 0 to 118, row 1 spans 118 to 234
// and row 10 spans 1162 to 1279.
void area_rectangle_init(void) {
  const tp_geometry& g = tp.geo;
  for (int i = 0; i < TP_COLUMN_CELLS; i++) {
    int top = i == 0 ? 0 : g.margin_y + i * g.cell_h;
    int bottom = i == TP_COLUMN_CELLS - 1 ? g.height - 1
                                          : g.margin_y + (i + 1) * g.cell_h;
    set_rect(&tp.cells[TP_LEFT][i], 0, top, g.margin_x + g.cell_w, bottom);
    set_rect(&tp.cells[TP_RIGHT][i], g.margin_x + 4 * g.cell_w, top,
             g.width - 1, bottom);
  }
  for (int j = 0; j < TP_ROW_CELLS; j++) {
    int left = j == 0 ? 0 : g.margin_x + j * g.cell_w;
    int right =
        j == TP_ROW_CELLS - 1 ? g.width - 1 : g.margin_x + (j + 1) * g.cell_w;
    set_rect(&tp.cells[TP_TOP][j], left, 0, right, g.margin_y + g.cell_h);
    set_rect(&tp.cells[TP_BOTTOM][j], left, g.margin_y + 10 * g.cell_h, right,
             g.height - 1);
  }
  for (int side = 0; side < 4; side++)
    for (int i = 0; i < kSideCells[side]; i++)
      draw_rectangle(&tp.cells[side][i]);
  gr_flip();
}

// Marks the cell under a stroke's point; the 28th cell passes the test.
void area_rectangle_check(int x, int y) {
  tp_cell c = tp_border_cell(&tp.geo, x, y);
  if (c.side == TP_NO_CELL) return;
  tp_rect* r = &tp.cells[c.side][c.index];
  // exchange returns the old value, so a cell touched again is neither redrawn nor counted twice.
  if (r->reached.exchange(true)) return;
  draw_rectangle(r);
  tp.reached_count++;
  LOGD("%s: %s drawed, count = %d\n", __func__, kDrawnLog[c.side],
       tp.reached_count);
  if (tp.reached_count >= TP_PASS_CELLS) test_worker_post(&tp.worker, 1);
}

// value * screen / maximum in integers, as the panel's points are scaled.
int scale(int value, int screen, int maximum) {
  // The product is taken in long long because a large raw value times the screen size can exceed
  // int. The maximum must not be 0. A value of 2048 out of 4096 on a width of 720 gives 360 before
  // touch_position gets it.
  return touch_position((double)((long long)value * screen / maximum), screen);
}

void tp_opened(int, int max_x, int max_y) {
  tp.max_x = max_x;
  tp.max_y = max_y;
}

// Only a Y position draws: a stroke's segment ends where a report's Y lands.
void tp_event(int, const struct input_event* ev) {
  if (ev->type != EV_ABS) return;
  if (ev->code == ABS_MT_POSITION_X) {
    // Kept until a Y arrives; a Y without a new X pairs with the latest one.
    tp.x = scale(ev->value, tp.geo.width, tp.max_x);
    return;
  }
  if (ev->code != ABS_MT_POSITION_Y) return;
  int y = scale(ev->value, tp.geo.height, tp.max_y);
  bool moved = tp.x != tp.last_x || y != tp.last_y;
  // A first point is only remembered, since a segment needs a start. As 0 means none, a point at x
  // 0 or y 0 starts no segment either.
  if (tp.last_x != 0 && tp.last_y != 0 && moved) {
    ui_set_color(UI_COLOR_WHITE);
    ui_draw_line_mid(tp.last_x, tp.last_y, tp.x, y);
    // Only the segment's end is tested, so cells that a fast stroke jumps over stay red.
    area_rectangle_check(tp.x, y);
    gr_flip();
  }
  tp.last_x = tp.x;
  tp.last_y = y;
}

const touch_panel_reader kTpReader = {tp_opened, tp_event};

void* tp_thread(void*) {
  touch_panel_worker(&tp.worker, &kTpReader);
  return nullptr;
}

bool ends_test(int key) {
  return key == KEY_CODE_VOLUMEDOWN || key == KEY_CODE_VOLUMEUP ||
         key == KEY_CODE_POWER;
}

}  // namespace

void tp_geometry_set(tp_geometry* g, int width, int height) {
  g->width = width;
  g->height = height;
  g->cell_w = width / 5;
  g->cell_h = height / 11;
  g->margin_x = (width % 5) / 2;
  g->margin_y = (height % 11) / 2;
}

tp_cell tp_border_cell(const tp_geometry* g, int x, int y) {
  const tp_cell none = {TP_NO_CELL, 0};
  // A screen under 5 pixels wide or 11 high has zero-sized cells, which the divisions below could
  // not take.
  if (x < 0 || y < 0 || g->cell_w <= 0 || g->cell_h <= 0) return none;
  // The columns are tested first, so they win the corners. On 720 x 1280 (cells 144 x 116) the
  // point (100, 500) is row 500 / 116 = 4 on the left, while y from 1276 on gives row 11 and hits
  // nothing.
  if (x <= g->cell_w || (g->width - g->cell_w <= x && x < g->width)) {
    int row = y / g->cell_h;
    if (row > TP_COLUMN_CELLS - 1) return none;
    return {x <= g->cell_w ? TP_LEFT : TP_RIGHT, row};
  }
  int column = x / g->cell_w;
  if (column > TP_ROW_CELLS - 1) return none;
  if (y <= g->cell_h) return {TP_TOP, column};
  if (10 * g->cell_h <= y && y <= 11 * g->cell_h) return {TP_BOTTOM, column};
  return none;
}

void tp_replay_events(int width, int height, int max_x, int max_y,
                      const struct input_event* events, size_t n) {
  tp_reset();
  tp_geometry_set(&tp.geo, width, height);
  if (max_x <= 0 || max_y <= 0) return;
  area_rectangle_init();
  tp_opened(-1, max_x, max_y);
  for (size_t i = 0; i < n; i++) tp_event(-1, &events[i]);
}

int test_tp_start(void) {
  tp_reset();
  tp_geometry_set(&tp.geo, gr_fb_width(), gr_fb_height());
  // Until tp_opened stores the panel's own maxima, the screen size stands in, so that value *
  // width / width leaves a position as it is.
  tp.max_x = tp.geo.width;
  tp.max_y = tp.geo.height;
  gr_tp_flag(1);
  ui_fill_locked();
  area_rectangle_init();
  // Started only once the cells are set and drawn, as its events mark and redraw them.
  test_worker_start(&tp.worker, tp_thread, nullptr);
  int key;
  do {
    key = ui_wait_button(nullptr, nullptr, nullptr);
  } while (!ends_test(key));
  test_worker_stop(&tp.worker);
  if (key == KEY_CODE_POWER)
    save_result(kCaseTouchPanel, 2);
  else if (key == KEY_CODE_VOLUMEDOWN)
    save_result(kCaseTouchPanel, 1);
  gr_tp_flag(0);
  item_wait_ms(800);
  return key;
}
