// The touch-panel checks: identity (is the touch device there), points
// (the first one or two positions touched within 5 s) and the judged border
// grid (32 cells traced within 20 s). Each reads the touch device itself,
// draws on the text-grid screen and leaves its verdict in skd.skd_tp_r.
#pragma once

// The touch device: the input device named as "/sys/touchscreen/input_name"
// says (its trailing line end left out), opened read-only through the
// device seam; a negative value when there is none.
int find_input_dev(void);

// -1 without a touch device, else the verdict (0 when it reports an X range
// above 0, 1 when that range is 0; 0 too when it gives no axis data).
int TouchPanel_Id(void);

// Fills `rsp` with up to two points touched within 5 s (big-endian 16-bit
// x, y of the earlier, then of the later) and returns 8 or 4, or 1 with
// rsp[0] the verdict when nothing was touched. `rsp_size` at least 8.
int TouchPanel_Point(unsigned char* rsp, int rsp_size);

// The border grid test; returns the key that ended it, or -1 at the 20 s
// deadline.
int testTpStart(void);

// Lays out and draws the grid for the current surface.
void area_rectangle_init(void);
// Marks the cell under (x, y), drawing its outline; the counter reaching 32
// makes the verdict a pass.
void area_rectangle_check(int x, int y);

// Tests: the grid's touched-cell counter and the mark of a cell (0..10 left
// column, 11..21 right, 22..26 top, 27..31 bottom).
int tp_grid_count(void);
int tp_grid_marked(int cell);
