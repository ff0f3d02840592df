// The menu loops: draw, wait for a key, map it to an action, run the row.
#include "menu_loops.h"

#include <time.h>

#include "common/common_log.h"
#include "common/key_queue.h"
#include "menu_ui.h"
#include "result_store.h"
#include "test_items.h"

menu menu_record;
std::atomic<int> root_menu_stop{0};

namespace {

// What a sub-menu loop does around its rows.
struct sub_menu {
  int id;
  int selector;            // pcba_phone while the loop runs, or -1: unchanged
  bool read_results;       // read_bin + updata_test_result before the loop
  bool time_log;           // log the time each row took
  bool clear_after_row;    // empty the key queue after each row
  bool rewrite_results;    // updata_test_result with rewrite after each row
  const char* write_file;  // written when the loop is left (selector's file)
  bool write_both;         // both files written when the loop is left
};

const sub_menu kPcbaTests = {PCBA_TEST_MENU,   1,    false, true, true, false,
                             PCBA_RESULT_FILE, false};
const sub_menu kPhoneTests = {PHONE_TEST_MENU,   0,    false, true, true, false,
                              PHONE_RESULT_FILE, false};
const sub_menu kSpotTests = {SUGGEST_TEST_MENU, 0,   false, true, false, false,
                             nullptr,           true};
const sub_menu kPhoneInfo = {
    PHONE_VERSION_MENU, -1, false, false, true, false, nullptr, false};
const sub_menu kPcbaResults = {PCBA_RESULT_MENU, 1,    true, false, true, true,
                               nullptr,          false};
const sub_menu kPhoneResults = {
    PHONE_RESULT_MENU, 0, true, false, true, true, nullptr, false};
const sub_menu kSpotResults = {
    SUGGEST_RESULT_MENU, 0, true, false, true, true, nullptr, false};

// One key of a menu loop; `loop` names the loop in the key's log line.
int next_index(menu* m, const char* loop) {
  draw_menu(m);
  int key = ui_wait_key();
  LOGD_AS(loop, "the pressed key = %d\n", key);
  return menu_change(m, device_handle_key(key));
}

int run_sub_menu(const sub_menu& s) {
  menu* m = &menu_record;
  if (s.selector >= 0) pcba_phone = (uint8_t)s.selector;
  if (s.read_results) {
    read_bin();
    updata_test_result(s.id, false);
  }
  set_menu(m, s.id);
  for (;;) {
    int index = next_index(m, "show_menu");
    if (index == -2) break;
    if (index < 0 || index >= m->items) continue;
    const menu_info* row = &m->rows[index];
    LOGD("%s: enter function:%s\n", "show_menu", row->title);
    time_t start = time(nullptr);
    run_menu_row(row);
    if (s.time_log)
      LOGD("%s: ********* %s Test Time: %ds *********\n", "show_menu",
           row->title, (int)(time(nullptr) - start));
    if (s.clear_after_row) ui_clear_key_queue();
    if (s.rewrite_results) updata_test_result(s.id, true);
  }
  LOGD("%s: back to father Menu\n", "show_menu");
  set_menu(m, m->parent);
  if (s.write_file != nullptr) write_bin(s.write_file);
  if (s.write_both) write_both_bins();
  return 0;
}

}  // namespace

void menu_record_init(void) {
  menu_record = menu{};
  set_menu(&menu_record, ROOT_MENU);
}

int run_menu_row(const menu_info* row) {
  if (row->func == nullptr) return 0;
  ui_test_begin();
  int ret = row->func();
  ui_test_end();
  return ret;
}

void show_root_menu(void) {
  menu* m = &menu_record;
  while (!root_menu_stop.load()) {
    int index = next_index(m, __func__);
    if (root_menu_stop.load()) break;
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
