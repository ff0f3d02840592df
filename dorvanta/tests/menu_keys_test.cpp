// Keys to menu actions, and the menu record's page and highlight moves.
#include <gtest/gtest.h>

#include <vector>

#include "common/ui_geometry.h"
#include "menu_ui.h"

namespace {

TEST(DeviceHandleKey, MapsKeysToActions) {
  // Number keys count as rows up to this limit, so 12 is a row and 13 is no action. The limit is a
  // global that tests leave changed, so each test sets its own.
  max_items = 12;
  struct key_case {
    int key, action;
  };
  const key_case cases[] = {
      {1, 1},
      {2, 2},
      {12, 12},
      {13, NO_ACTION},
      {0, NO_ACTION},
      {106, GO_HOME},
      {107, NEXT_PAGE},
      {114, HIGHLIGHT_DOWN},
      {115, SELECT_ITEM},
      {116, GO_BACK},
      {110, NO_ACTION},
      {105, NO_ACTION},
      {158, NO_ACTION},
      {103, NO_ACTION},
      {108, NO_ACTION},
      {-3, NO_ACTION},
  };
  for (const key_case& c : cases)
    EXPECT_EQ(device_handle_key(c.key), c.action) << c.key;
}

// A menu of 11 rows with 5 rows a page, as set_menu leaves it.
menu eleven_rows() {
  // Zeroing also puts the highlight on row 0. Eleven rows at five a page give pages of 5, 5 and 1,
  // hence three pages.
  menu m = {};
  m.items = 11;
  m.pages = 3;
  m.page = 1;
  m.first = 0;
  m.end = 5;
  return m;
}

// Rows count from 0 over the whole menu, and end is one past the last row shown. Page 2 of the
// eleven rows is therefore first 5, end 10.
struct state {
  int highlight, first, end, page;
};

void expect_state(const menu& m, const state& s, const char* what) {
  EXPECT_EQ(m.highlight, s.highlight) << what;
  EXPECT_EQ(m.first, s.first) << what;
  EXPECT_EQ(m.end, s.end) << what;
  EXPECT_EQ(m.page, s.page) << what;
}

TEST(MenuChange, ActionSequences) {
  struct step {
    // The expected return is a row index when a row is to be started, -1 to stay in the menu and
    // -2 to leave it.
    int action, ret;
    state after;
  };
  struct seq_case {
    const char* what;
    int start_highlight;
    std::vector<step> steps;
  };
  // Row keys count from 1 within the shown page: on page 3, whose first row is 10, key 1 gives row
  // 10, while key 2 would be row 11, past the end, and changes nothing. Select returns the
  // highlight as it stands, even row 7 while page 1 is shown.
  const seq_case cases[] = {
      {"next page three times wraps to page 1",
       0,
       {{NEXT_PAGE, -1, {5, 5, 10, 2}},
        {NEXT_PAGE, -1, {10, 10, 11, 3}},
        {NEXT_PAGE, -1, {0, 0, 5, 1}}}},
      {"highlight down crosses pages and wraps from the last row",
       3,
       {{HIGHLIGHT_DOWN, -1, {4, 0, 5, 1}},
        {HIGHLIGHT_DOWN, -1, {5, 5, 10, 2}},
        {NEXT_PAGE, -1, {10, 10, 11, 3}},
        {HIGHLIGHT_DOWN, -1, {0, 0, 5, 1}}}},
      {"row keys select within the shown page",
       0,
       {{2, 1, {1, 0, 5, 1}},
        {5, 4, {4, 0, 5, 1}},
        {6, -1, {4, 0, 5, 1}},
        {NEXT_PAGE, -1, {5, 5, 10, 2}},
        {NEXT_PAGE, -1, {10, 10, 11, 3}},
        {2, -1, {10, 10, 11, 3}},
        {1, 10, {10, 10, 11, 3}}}},
      {"select returns the highlighted row",
       7,
       {{SELECT_ITEM, 7, {7, 0, 5, 1}}}},
      {"back and home leave",
       0,
       {{GO_BACK, -2, {0, 0, 5, 1}}, {GO_HOME, -2, {0, 0, 5, 1}}}},
      {"no action", 2, {{NO_ACTION, -1, {2, 0, 5, 1}}}},
  };
  // Must match the five rows a page that eleven_rows assumes, or the page moves would give other
  // ranges.
  max_items = 5;
  for (const seq_case& c : cases) {
    // Each sequence starts from a fresh menu, but its steps share it, so every expected state
    // builds on the one before.
    menu m = eleven_rows();
    m.highlight = (uint8_t)c.start_highlight;
    for (const step& s : c.steps) {
      EXPECT_EQ(menu_change(&m, s.action), s.ret)
          << c.what << " action " << s.action;
      expect_state(m, s.after, c.what);
    }
  }
}

TEST(MenuChange, SinglePageAndEmptyMenus) {
  max_items = 12;
  menu m = {};
  m.items = 3;
  m.pages = 1;
  m.page = 1;
  m.end = 3;
  m.highlight = 2;
  // One page: next page keeps the highlight; down from the last row wraps.
  EXPECT_EQ(menu_change(&m, NEXT_PAGE), -1);
  expect_state(m, {2, 0, 3, 1}, "one page, next page");
  EXPECT_EQ(menu_change(&m, HIGHLIGHT_DOWN), -1);
  // Down from row 2 would reach 3, the number of rows, so the highlight returns to 0.
  expect_state(m, {0, 0, 3, 1}, "one page, down wraps");

  // With no rows, first and end are both 0, so even row key 1 finds nothing to select and no move
  // changes the state.
  menu empty = {};
  empty.page = 1;
  EXPECT_EQ(menu_change(&empty, HIGHLIGHT_DOWN), -1);
  expect_state(empty, {0, 0, 0, 1}, "empty, down");
  EXPECT_EQ(menu_change(&empty, 1), -1);
  EXPECT_EQ(menu_change(&empty, NEXT_PAGE), -1);
  expect_state(empty, {0, 0, 0, 1}, "empty, next page");
}

}  // namespace
