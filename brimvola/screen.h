// The auto-test server's screen: a text grid drawn with the built-in bitmap
// font over the shared graphics core (fills, colour, blending, back ends).
// These names live in namespace brim: the factory program's text UI has
// functions of the same names with other rules.
#pragma once

#include "graphics.h"

namespace brim {

// Decodes the built-in font, then takes the ADF back end or else the
// framebuffer and flips twice. Returns 0, or -1 without a back end.
int gr_init(void);
// The same with a given back end (tests).
int gr_init_backend(gr_backend* backend);
// Draws `text` (UTF-8) from x with the glyphs' top rows 47 pixels above y,
// in the current colour; characters the font lacks are drawn as spaces,
// controls are skipped, a malformed character ends the text. A glyph whose
// cell would not lie wholly inside the surface is not drawn.
void gr_text(int x, int y, const char* text);
// Presents the frame; the next draw surface starts as its copy unless the
// touch flag is set.
void gr_flip(void);

// gr_init, then the grid: rows = height / 35 (at most 48), columns =
// width / 18 (at most 63).
void ui_init(void);
int ui_rows(void);
int ui_cols(void);
// Palette: 0, 6 white; 1 black; 2 red; 3 blue; 4 green; 5 33,16,28;
// 7 62,30,51; 8 235,214,228; any other black.
void ui_set_color(int index);
// The 70-pixel title bar and its text at (0, 52).
void ui_show_title(const char* text);
// Green box bottom left with red text, red box bottom right with green
// text; a null text is not drawn.
void ui_show_button(const char* left, const char* right);
// ui_show_button and a flip when either text is given; returns 0.
int ui_handle_button(const char* left, const char* right);
// Draws `text` from grid (row, col), wrapping by character count; returns
// the row after the last one used.
int ui_show_text(int row, int col, const char* text);
// Bytes taken by the first n UTF-8 characters of `text` (stops at its end).
int _utf8_to_clen(const char* text, int n);
// The background (33, 16, 28) under the UI drawing lock.
void ui_fill_locked(void);
// A one-pixel line of 1 x 1 fills; its first pixel in stepping order is
// left out (the end of the trail's previous segment).
void ui_draw_line_mid(int x1, int y1, int x2, int y2);

// Tests: forget the decoded font, the grid and the initialised flag.
void screen_testing_reset(void);
// Tests: gr_init takes `backend` (null: the real back ends again).
void screen_testing_backend(gr_backend* backend);

}  // namespace brim
