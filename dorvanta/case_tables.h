// The factory test program's fixed tables: every test's case id, title and
// start function, the rows of each menu and list, the result-page rows, and
// the support-filtered lists built from the configuration file.
#pragma once

#include <stdint.h>

#include "test_items.h"

// One menu row. Only the low byte of `id` is the case id. A list of rows
// ends at the first row whose `func` is null.
struct menu_info {
  uint32_t id;
  const char* title;
  test_start_fn func;
};

// One result-page row: the row, a zero word, and the text that
// updata_test_result() formats for it.
struct result_row {
  menu_info info;
  uint32_t zero;
  char text[64];
};

#define CASE_ID_COUNT 64
#define MENU_LIST_MAX 64

#define MENU_ROOT_ROWS 11
#define MENU_AUTO_TEST_ROWS 30
#define MENU_PHONE_TEST_ROWS 30
#define MENU_NOT_AUTO_TEST_ROWS 9
#define MENU_PHONE_INFO_ROWS 3
#define MULTI_TEST_ROWS 5
#define RESULT_ROWS 41

// Rows of the three result pages within result_rows[].
#define PCBA_RESULT_FIRST 0
#define PCBA_RESULT_LAST 30
#define PHONE_RESULT_FIRST 0
#define PHONE_RESULT_LAST 31
#define SUGGEST_RESULT_FIRST 32
#define SUGGEST_RESULT_LAST 40

extern const menu_info menu_root[MENU_ROOT_ROWS];
extern const menu_info menu_auto_test[MENU_AUTO_TEST_ROWS];
extern const menu_info menu_phone_test[MENU_PHONE_TEST_ROWS];
extern const menu_info menu_not_auto_test[MENU_NOT_AUTO_TEST_ROWS];
extern const menu_info menu_phone_info_testmenu[MENU_PHONE_INFO_ROWS];
extern const menu_info multi_test_item[MULTI_TEST_ROWS];
extern result_row result_rows[RESULT_ROWS];

// The lists built at run time, zero-filled: each ends with a null function.
struct menu_lists_state {
  // The support-filtered lists, built by config_supported_item().
  menu_info phone_test_list[MENU_LIST_MAX];
  menu_info pcba_test_list[MENU_LIST_MAX];
  menu_info suggest_test_list[MENU_LIST_MAX];
  // The result pages' lists, rebuilt by updata_test_result(); their titles
  // are the texts of result_rows.
  menu_info pcba_result_list[MENU_LIST_MAX];
  menu_info phone_result_list[MENU_LIST_MAX];
  menu_info suggest_result_list[MENU_LIST_MAX];
};

extern menu_lists_state g_menu_lists;

// Empties all six lists and the result rows' texts.
void menu_lists_reset(void);

// The support table's flag byte of a case id: 0 not supported, any other
// value supported (the configured flag as written). 0 for an id of 64 or more.
uint8_t test_case_support(unsigned id);

// 1 when `id` is a spot-test id (the ids of menu_not_auto_test).
int is_spot_test_id(unsigned id);

// Fills the three filtered lists from the support table, keeping the order
// of their sources.
void config_supported_item(void);

// Number of rows of a list before its first null function (at most `max`).
int menu_list_count(const menu_info* rows, int max);

// Title of the first row that starts `fn`, looking through the root, the
// automatic-series, single-test, spot-test, phone-information and pretest
// tables in that order; "" when no row starts it.
const char* case_title_of(test_start_fn fn);
