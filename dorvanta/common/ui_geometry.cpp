/*
 * Derives the font, row, title and button sizes from the shorter screen side, then counts the rows
 * that fit between title bar and buttons.
 */
#include "ui_geometry.h"

ui_geometry ui_geo;
int max_items = 1;
int max_rows = 1;

namespace {

int at_least_one(int v) {
  return v < 1 ? 1 : v;
}

}  // namespace

void ui_geometry_set(int width, int height) {
  int s = width < height ? width : height;
  int font = at_least_one(s / 20);
  ui_geo.width = width;
  ui_geo.height = height;
  ui_geo.font_size = font;
  ui_geo.text_height = at_least_one((int)(font * 1.3));
  ui_geo.item_height = at_least_one((int)(font * 2.2));
  ui_geo.title_height = (int)(font * 3.3);
  ui_geo.button_width = s / 4;
  ui_geo.button_height = (int)((s / 4) * 0.8);
  // At 1080 x 1920 the font is 54, so room is 1920 - 216 - 178 = 1526: 12 menu rows of 118 or 21
  // text rows of 70.
  int room = height - ui_geo.button_height - ui_geo.title_height;
  max_items = at_least_one(room / ui_geo.item_height);
  max_rows = at_least_one(room / ui_geo.text_height);
}
