// The text UI of the test programs: a title bar, rows of text or menu items,
// a page indicator and up to three buttons along the bottom edge (left green
// "pass", middle blue, right red "fail"), drawn with the graphics core in
// the geometry of ui_geometry.h.
//
// Text rows are numbered from 2 (the first row under the title bar), menu
// rows from 1. Drawing is unlocked except for the background fills, which
// take the UI drawing lock.
#pragma once

#include <atomic>

struct GRSurface;

// Colour indexes of ui_set_color.
enum ui_color_index {
  UI_COLOR_WHITE = 0,
  UI_COLOR_RED = 2,
  UI_COLOR_BLUE = 3,
  UI_COLOR_GREEN = 4,
  UI_COLOR_YELLOW = 5,
  UI_COLOR_BACKGROUND = 6,
  UI_COLOR_WHITE2 = 7,
  UI_COLOR_TITLE_BAR = 8,
  UI_COLOR_TEXT = 9,
  UI_COLOR_HIGHLIGHT = 10,
  UI_COLOR_DARK = 11,
};

// While 1 the left button is not drawn and 105 and 114 do not pass; every
// button wait resets it to 0 when it returns. Set by test items.
extern std::atomic<int> pass_disabled;

// Sets the current drawing colour by index (any other index: black).
void ui_set_color(int index);

// Fills the whole surface with the background colour; a given icon surface
// is blitted centred. Takes no lock (the caller holds the UI drawing lock).
void draw_background_locked(GRSurface* icon);

// draw_background_locked(NULL) under the UI drawing lock.
void ui_fill_locked(void);

// Fills the whole surface with (r, g, b); no flip.
void ui_fill_screen(int r, int g, int b);

// The UI drawing lock: around background fills, the button waits' buttons
// and the camera preview's frames.
void ui_draw_lock(void);
void ui_draw_unlock(void);

// Fills the title bar and draws `text` in bold in the title colour.
void ui_show_title(const char* text);

// "P/N页 " right-aligned in the title bar at half the font size, only when
// page and pages are both 9 or less.
void ui_show_page(int page, int pages);

// Draws `text` on menu row `row` (from 1) at x 0; an empty text draws nothing.
void draw_text_line(int row, const char* text);

// Draws `text` (at most 255 bytes) on text row `row` from column `col`
// (col x font size); what does not fit goes on the following rows. Returns
// the row after the last one written (`row` for a NULL text).
int ui_show_text(int row, int col, const char* text);

// Observer called by ui_show_text with each text it is given: its row and
// column and the colour index last set (-1 for black), before drawing.
// NULL removes it. For tests that check what a screen says.
typedef void (*ui_text_observer)(int row, int col, int color, const char* text);
void ui_set_text_observer(ui_text_observer observer);

// Fills `n` text rows from `start` with the background, full width.
void ui_clear_rows(int start, int n);

// A line of single points in the current colour between the two ends,
// stepping along the axis with the larger difference. The walk starts at the
// end with the smaller coordinate on that axis; its first point is not
// drawn, and a walk started from (x2, y2) stops one step short of (x1, y1).
void ui_draw_line_mid(int x1, int y1, int x2, int y2);

// Draws the buttons whose labels are given (left green, middle blue, right
// red, labels white). A NULL left label with pass_disabled set clears the
// left box with the background.
void ui_show_button(const char* left, const char* middle, const char* right);

// Width in pixels of `text` at `pixels` font size, as gr_text advances it.
int ui_text_width(const char* text, int pixels);
