// Drawing a menu and moving in it with keys.
#pragma once

#include "menu_record.h"

// Menu actions of device_handle_key (row keys 1..max_items map to themselves).
enum menu_action {
  NO_ACTION = -1,
  HIGHLIGHT_DOWN = -3,
  SELECT_ITEM = -4,
  GO_BACK = -5,
  GO_HOME = -6,
  NEXT_PAGE = -7,
};

// The action of a key: a row key 1..max_items itself, 106 GO_HOME,
// 107 NEXT_PAGE, 114 HIGHLIGHT_DOWN, 115 SELECT_ITEM, 116 GO_BACK, anything
// else (110 included) NO_ACTION.
int device_handle_key(int key);

// Applies an action to the record: the row index to run, -2 to leave the
// menu, or -1 (nothing to run: a page change, a highlight move, no action).
int menu_change(menu* m, int action);

// Draws the record's shown page: title, page indicator, rows with the
// highlight bar, the buttons, then flips and pauses 100 ms.
void draw_menu(const menu* m);
