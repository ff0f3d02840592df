// The border geometry of the touch-panel test (case 1), apart from the test
// so the hit rule can be checked on its own.
#pragma once

#include <linux/input.h>
#include <stddef.h>

// Screen size, cells (width / 5 by height / 11) and margins (the rest of
// each division, halved).
struct tp_geometry {
  int width, height;
  int cell_w, cell_h;
  int margin_x, margin_y;
};

enum tp_side { TP_NO_CELL = -1, TP_LEFT = 0, TP_RIGHT, TP_TOP, TP_BOTTOM };

#define TP_COLUMN_CELLS 11  // left and right columns
#define TP_ROW_CELLS 5      // top and bottom rows
#define TP_PASS_CELLS 28    // every cell a finger can reach

struct tp_cell {
  int side;  // tp_side
  int index;
};

void tp_geometry_set(tp_geometry* g, int width, int height);

// The cell a point hits, in integer arithmetic without the margins: x up to
// cell_w is the left column and from width - cell_w the right one (the row
// is y / cell_h, at most 10); between them the column is x / cell_w and the
// point hits the top row for y up to cell_h, the bottom row for y from
// 10 * cell_h to 11 * cell_h. So the corner cells of the top and bottom rows
// are reached only in the strip that a width not a multiple of 5 leaves.
// Points off the screen's top or left edge hit nothing.
tp_cell tp_border_cell(const tp_geometry* g, int x, int y);

// For the fuzz target: the test's state for a width x height screen and a
// panel of these maxima, then `events` handled as the worker handles them
// (drawing on whatever display there is; outside a running test no verdict
// is posted). Maxima of 0 or less hand over nothing, as the test ends then.
void tp_replay_events(int width, int height, int max_x, int max_y,
                      const struct input_event* events, size_t n);
