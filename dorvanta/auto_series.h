// The two automatic series of the root menu: every supported row of the
// series list in table order (those a pretest judges skipped), then the
// five pretests on one page, then the offer to re-run the failed rows.
#pragma once

#include <pthread.h>

#include "case_tables.h"

#define SERIES_LIST_ROWS 30

// What a series calls outside the test items. The default is the real one;
// tests give tables of their own and stubs.
struct series_calls {
  const menu_info* source;  // the series list (menu_auto_test)
  int source_rows;
  const menu_info* pretests;  // multi_test_item
  int pretest_rows;
  int (*gps_open)(void);
  int (*gps_close)(void);
  void (*bt_scan)(void);
  int (*wifi_scan)(void);
  int (*wifi_close)(void);
};

// The real tables and radio calls.
const series_calls* series_calls_default(void);
// Tests: the calls the next series uses (NULL: the default again).
void series_use_calls(const series_calls* calls);

// One series: pcba 1 runs rows 1 to 29 into the PCBA array and `path`,
// pcba 0 rows 0 to 29 into the whole-phone array. Returns 0.
int auto_series_run(int pcba, const char* path);

// Fills `list` (SERIES_LIST_ROWS rows, zeroed first) with the rows of the
// source from `first` on whose case is supported; returns the count.
int series_build_list(const series_calls* calls, int first, menu_info* list);

// Runs the pretests of the supported ids and shows their verdicts.
void show_multi_test_result(void);
// Re-runs the rows of `list` whose stored result is 2, in order, until one
// returns 4 or 5.
void fail_retest(const menu_info* list);

// The series' start threads (detached; the argument is not read).
void* test_gps_open(void* arg);
void* eng_bt_wifi_start(void* arg);

// The series' start threads still running; a series waits for them to end
// before it switches the radios off. Guarded by `lock`.
struct auto_series_state {
  pthread_mutex_t lock;
  pthread_cond_t ended;
  int starters;
  const series_calls* calls;  // set before the start threads start
};
extern auto_series_state g_auto_series;
// Waits for the start threads, then forgets the test's calls.
void auto_series_reset(void);
