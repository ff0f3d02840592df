// Screen geometry of the text UI, computed once from the draw surface's size
// (s = the smaller of width and height). Shared by the menus, the button
// waits, the touch layer and the tests' screens.
#pragma once

struct ui_geometry {
  int width;          // surface width (w)
  int height;         // surface height (h)
  int font_size;      // s / 20, at least 1
  int text_height;    // (int)(font * 1.3): one text row
  int item_height;    // (int)(font * 2.2): one menu row
  int title_height;   // (int)(font * 3.3): the title bar
  int button_width;   // s / 4
  int button_height;  // (int)(s / 4 * 0.8)
};

// The geometry in force (set by ui_geometry_set).
extern ui_geometry ui_geo;

// Menu rows per page and text rows per screen; both at least 1.
extern int max_items;
extern int max_rows;

// Computes the geometry for a width x height surface into ui_geo, max_items
// and max_rows. Sizes too small for a row clamp to one row, so nothing
// divides by zero.
void ui_geometry_set(int width, int height);
