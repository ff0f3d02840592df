// The single current-menu record and set_menu(), which loads a menu into it.
#pragma once

#include <stdint.h>

#include "case_tables.h"

enum menu_id {
  ROOT_MENU = 1,
  PCBA_TEST_MENU = 11,
  PHONE_TEST_MENU = 12,
  SUGGEST_TEST_MENU = 13,
  PHONE_VERSION_MENU = 14,
  PCBA_RESULT_MENU = 15,
  PHONE_RESULT_MENU = 16,
  SUGGEST_RESULT_MENU = 17,
};

struct menu {
  const char* title;      // drawn in the title bar
  uint8_t items;          // number of rows
  uint8_t highlight;      // index of the highlighted row
  uint8_t first;          // first row of the shown page
  uint8_t end;            // one past the last row of the shown page
  uint8_t pages;          // ceil(items / max_items)
  uint8_t page;           // shown page, from 1
  const menu_info* rows;  // the row list
  uint8_t parent;         // menu id current when this one was set
  uint8_t saved;          // root row highlighted when a root row started
  uint8_t current;        // id of this menu; the root shows no "返回"
};

// Loads the record for a menu id (1, 11-17) with max_items rows a page and
// returns 0. The root comes back highlighting its saved row, on the page that
// holds it. An unknown id is logged and leaves the record unchanged.
int set_menu(menu* m, int id);
