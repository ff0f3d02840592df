// The root menu loop and the sub-menu loops over the single menu record.
#pragma once

#include <atomic>

#include "menu_record.h"

// The menu record every loop uses (set_menu refills it).
extern menu menu_record;

// Clears the record's saved row and current id and loads the root menu.
void menu_record_init(void);

// Runs one row's start function as a test item: worker keys are accepted
// while it runs and dropped after it returned. A row without a function is
// skipped. Returns the function's result (0 when skipped).
int run_menu_row(const menu_info* row);

// Draws the root menu and runs the chosen rows until root_menu_stop is set
// (checked after each key; the program itself never sets it).
void show_root_menu(void);
extern std::atomic<int> root_menu_stop;
