// The root menu loop and the sub-menu loops over the single menu record.
#pragma once

#include <atomic>

#include "menu_record.h"

struct menu_loops_state {
  // The menu record every loop uses (set_menu refills it).
  menu record;
  // Ends show_root_menu (checked after each key; the program itself never
  // sets it).
  std::atomic<int> root_menu_stop;
};

extern menu_loops_state g_menu_loops;

// Clears the stop request and the record's saved row and current id, and
// loads the root menu.
void menu_loops_reset(void);

// Runs one row's start function as a test item: worker keys are accepted
// while it runs and dropped after it returned. A row without a function is
// skipped. Returns the function's result (0 when skipped).
int run_menu_row(const menu_info* row);

// Draws the root menu and runs the chosen rows until
// g_menu_loops.root_menu_stop is set.
void show_root_menu(void);
