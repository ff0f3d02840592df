/*
 * Switches the one menu record between menus by looking the id up in a table of titles and row
 * lists. The record points at the chosen rows instead of copying them, and its page fields are
 * worked out afresh from the row count and max_items. The saved row is left alone, which lets the
 * root menu reopen where it was left.
 */
#include "menu_record.h"

#include "common/common_log.h"
#include "common/ui_geometry.h"

namespace {

struct menu_source {
  int id;
  const char* name;
  const char* title;
  const menu_info* rows;
  int fixed_items;  // rows of a fixed table, or 0: count the list
};

const menu_source kMenus[] = {
    {ROOT_MENU, "ROOT_MENU", " Zelqora工厂测试模式", menu_root, MENU_ROOT_ROWS},
    {PCBA_TEST_MENU, "PCBA_TEST_MENU", "- PCBA单项测试",
     g_menu_lists.pcba_test_list, 0},
    {PHONE_TEST_MENU, "PHONE_TEST_MENU", "- 整机单项测试",
     g_menu_lists.phone_test_list, 0},
    {SUGGEST_TEST_MENU, "SUGGEST_TEST_MENU", "- 建议抽测项",
     g_menu_lists.suggest_test_list, 0},
    {PHONE_VERSION_MENU, "PHONE_VERSION_MENU", "- 手机信息",
     menu_phone_info_testmenu, MENU_PHONE_INFO_ROWS},
    {PCBA_RESULT_MENU, "PCBA_RESULT_MENU", "- PCBA测试结果",
     g_menu_lists.pcba_result_list, 0},
    {PHONE_RESULT_MENU, "PHONE_RESULT_MENU", "- 整机测试结果",
     g_menu_lists.phone_result_list, 0},
    {SUGGEST_RESULT_MENU, "SUGGEST_RESULT_MENU", "- 抽测项结果",
     g_menu_lists.suggest_result_list, 0},
};

int min_int(int a, int b) {
  return a < b ? a : b;
}

}  // namespace

int set_menu(menu* m, int id) {
  LOGD("%s: set menu function\n", __func__);
  const menu_source* src = nullptr;
  for (const menu_source& s : kMenus)
    if (s.id == id) src = &s;
  if (src == nullptr) {
    LOGE("%s: unknow MENU\n", __func__);
    return 0;
  }
  int items = src->fixed_items ? src->fixed_items
                               : menu_list_count(src->rows, MENU_LIST_MAX);
  // Keeps the divisions below from dividing by zero when max_items is not positive.
  int per_page = max_items < 1 ? 1 : max_items;
  // Must come before current is overwritten: a sub-menu loop returns to its caller's menu through
  // parent.
  m->parent = m->current;
  m->current = (uint8_t)id;
  m->title = src->title;
  m->rows = src->rows;
  m->items = (uint8_t)items;
  m->pages = (uint8_t)((items + per_page - 1) / per_page);
  m->page = 1;
  m->highlight = 0;
  m->first = 0;
  m->end = (uint8_t)min_int(items, per_page);
  if (id == ROOT_MENU && m->saved < items) {
    // Show the page that holds the saved row, so the highlighted row is
    // always visible and only a visible row can be selected.
    m->highlight = m->saved;
    // Integer division rounds down to the page start: saved row 7 with 5 a page gives first 5 and
    // page 2.
    m->first = (uint8_t)(m->saved / per_page * per_page);
    m->page = (uint8_t)(m->first / per_page + 1);
    m->end = (uint8_t)min_int(items, m->first + per_page);
  }
  LOGD("%s: %s: item_total = %d, page_total = %d\n", __func__, src->name,
       m->items, m->pages);
  return 0;
}
