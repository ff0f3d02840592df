// The menu loops: draw, wait for a key, map it to an action, run the row.
#include "menu_loops.h"

#include <time.h>

#include "common/common_log.h"
#include "common/key_queue.h"
#include "menu_ui.h"
#include "result_store.h"
#include "test_items.h"

menu_loops_state g_menu_loops;

namespace {

// What a sub-menu loop does around its rows, besides running them.
enum sub_menu_flag : unsigned {
  READ_RESULTS = 1 << 0,     // read_bin + updata_test_result before the loop
  TIME_LOG = 1 << 1,         // log the time each row took
  CLEAR_AFTER_ROW = 1 << 2,  // empty the key queue after each row
  REWRITE_RESULTS = 1 << 3,  // updata_test_result with rewrite after each row
  WRITE_BOTH = 1 << 4,       // both files written when the loop is left
};

struct sub_menu {
  int id;
  int selector;            // pcba_phone while the loop runs, or -1: unchanged
  unsigned flags;          // sub_menu_flag
  const char* write_file;  // written when the loop is left (selector's file)
};

const sub_menu kPcbaTests = {PCBA_TEST_MENU, 1, TIME_LOG | CLEAR_AFTER_ROW,
                             PCBA_RESULT_FILE};
const sub_menu kPhoneTests = {PHONE_TEST_MENU, 0, TIME_LOG | CLEAR_AFTER_ROW,
                              PHONE_RESULT_FILE};
const sub_menu kSpotTests = {SUGGEST_TEST_MENU, 0, TIME_LOG | WRITE_BOTH,
                             nullptr};
const sub_menu kPhoneInfo = {PHONE_VERSION_MENU, -1, CLEAR_AFTER_ROW, nullptr};
const sub_menu kPcbaResults = {PCBA_RESULT_MENU, 1,
                               READ_RESULTS | CLEAR_AFTER_ROW | REWRITE_RESULTS,
                               nullptr};
const sub_menu kPhoneResults = {
    PHONE_RESULT_MENU, 0, READ_RESULTS | CLEAR_AFTER_ROW | REWRITE_RESULTS,
    nullptr};
const sub_menu kSpotResults = {SUGGEST_RESULT_MENU, 0,
                               READ_RESULTS | CLEAR_AFTER_ROW | REWRITE_RESULTS,
                               nullptr};

// One key of a menu loop; `loop` names the loop in the key's log line.
int next_index(menu* m, const char* loop) {
  draw_menu(m);
  int key = ui_wait_key();
  LOGD_AS(loop, "the pressed key = %d\n", key);
  return menu_change(m, device_handle_key(key));
}

int run_sub_menu(const sub_menu& s) {
  menu* m = &g_menu_loops.record;
  if (s.selector >= 0) pcba_phone = (uint8_t)s.selector;
  if (s.flags & READ_RESULTS) {
    read_bin();
    updata_test_result(s.id, false);
  }
  set_menu(m, s.id);
  for (;;) {
    int index = next_index(m, "show_menu");
    if (index == -2) break;
    if (index < 0 || index >= m->items) continue;
    const menu_info* row = &m->rows[index];
    LOGD_AS("show_menu", "enter function:%s\n", row->title);
    time_t start = time(nullptr);
    run_menu_row(row);
    if (s.flags & TIME_LOG)
      LOGD_AS("show_menu", "********* %s Test Time: %ds *********\n",
              row->title, (int)(time(nullptr) - start));
    if (s.flags & CLEAR_AFTER_ROW) ui_clear_key_queue();
    if (s.flags & REWRITE_RESULTS) updata_test_result(s.id, true);
  }
  LOGD_AS("show_menu", "back to father Menu\n");
  set_menu(m, m->parent);
  if (s.write_file != nullptr) write_bin(s.write_file);
  if (s.flags & WRITE_BOTH) write_both_bins();
  return 0;
}

}  // namespace

void menu_loops_reset(void) {
  g_menu_loops.root_menu_stop.store(0);
  g_menu_loops.record = menu{};
  set_menu(&g_menu_loops.record, ROOT_MENU);
}

int run_menu_row(const menu_info* row) {
  if (row->func == nullptr) return 0;
  ui_test_begin();
  int ret = row->func();
  ui_test_end();
  return ret;
}

void show_root_menu(void) {
  menu* m = &g_menu_loops.record;
  while (!g_menu_loops.root_menu_stop.load()) {
    int index = next_index(m, __func__);
    if (g_menu_loops.root_menu_stop.load()) break;
    if (index < 0 || index >= m->items) continue;
    draw_menu(m);
    m->saved = (uint8_t)index;
    run_menu_row(&m->rows[index]);
    ui_clear_key_queue();
  }
}

int show_pcba_test_menu(void) {
  return run_sub_menu(kPcbaTests);
}

int show_phone_test_menu(void) {
  return run_sub_menu(kPhoneTests);
}

int show_suggestion_test_menu(void) {
  return run_sub_menu(kSpotTests);
}

int show_phone_info_menu(void) {
  return run_sub_menu(kPhoneInfo);
}

int show_pcba_test_result(void) {
  return run_sub_menu(kPcbaResults);
}

int show_phone_test_result(void) {
  return run_sub_menu(kPhoneResults);
}

int show_suggestion_test_result(void) {
  return run_sub_menu(kSpotResults);
}
