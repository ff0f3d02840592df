// The rows of the three result pages, built from the result arrays.
#include <stdio.h>
#include <string.h>

#include "case_tables.h"
#include "common/common_log.h"
#include "menu_record.h"
#include "result_store.h"

namespace {

// Rebuilds a result page's menu list from the stored verdicts. The menu id picks an entry of
// kPages, whose inclusive row range is walked; each supported case gets a fresh text in
// result_rows and a list entry pointing at it. The result mutex is held for the whole walk.
struct result_page {
  int id;
  const char* name;
  int first_row;
  int last_row;
  menu_info* list;
};

const result_page kPages[] = {
    {PCBA_RESULT_MENU, "PCBA_RESULT_MENU", PCBA_RESULT_FIRST, PCBA_RESULT_LAST,
     g_menu_lists.pcba_result_list},
    {PHONE_RESULT_MENU, "PHONE_RESULT_MENU", PHONE_RESULT_FIRST,
     PHONE_RESULT_LAST, g_menu_lists.phone_result_list},
    {SUGGEST_RESULT_MENU, "SUGGEST_RESULT_MENU", SUGGEST_RESULT_FIRST,
     SUGGEST_RESULT_LAST, g_menu_lists.suggest_result_list},
};

const char* verdict_word(uint8_t r) {
  switch (r) {
    case 1:
      return "成功";
    case 2:
      return "失败";
    case 3:
      return "不支持";
    default:
      return "未测";
  }
}

}  // namespace

void updata_test_result(int menu_id, bool rewrite) {
  LOGD("%s: updata test result\n", __func__);
  const result_page* page = nullptr;
  for (const result_page& p : kPages)
    if (p.id == menu_id) page = &p;
  if (page == nullptr) return;

  // Clears entries of an earlier build, since this one may fill fewer.
  memset(page->list, 0, sizeof(menu_info) * MENU_LIST_MAX);
  int n = 0;
  pthread_mutex_lock(&g_result_store.mutex);
  const uint8_t* array =
      pcba_phone ? g_result_store.pcba_result : g_result_store.phone_result;
  for (int i = page->first_row; i <= page->last_row && n < MENU_LIST_MAX; i++) {
    result_row* row = &result_rows[i];
    unsigned id = row->info.id & 0xff;
    // A skipped case does not advance n, so the list has no gaps.
    if (test_case_support(id) == 0) continue;
    // Case 31 is read at byte 4 * 31 + 3 = 127; an id of 64 or more has no record and shows as
    // "未测".
    uint8_t r = id < RESULT_RECORDS ? array[4 * id + 3] : 0;
    memset(row->text, 0, sizeof(row->text));
    // The title without its first character: "- 屏幕" gives "- 屏幕:成功".
    snprintf(row->text, sizeof(row->text), "-%s:%s", row->info.title + 1,
             verdict_word(r));
    page->list[n].id = row->info.id;
    page->list[n].title = row->text;
    page->list[n].func = row->info.func;
    LOGD("%s: %s: %s\n", __func__, page->name, row->text);
    n++;
  }
  pthread_mutex_unlock(&g_result_store.mutex);

  // Must follow the unlock: write_bin locks the same non-recursive mutex and would deadlock.
  if (rewrite) write_both_bins();
}
