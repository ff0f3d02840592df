// The PCBA and whole-phone automatic series and the re-test of failed rows.
#include "auto_series.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "bt_scan.h"
#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "common/wifi_hw.h"
#include "gps_test.h"
#include "item_wait.h"
#include "menu_loops.h"
#include "result_store.h"
#include "test_items.h"
#include "wifi_test.h"

// `starters` counts the start threads that have not ended and `calls` is the table in use, null
// for the default one. Both are accessed under the lock.
auto_series_state g_auto_series = {PTHREAD_MUTEX_INITIALIZER,
                                   PTHREAD_COND_INITIALIZER, 0, nullptr};

namespace {

const uint8_t kCaseBt = 21;
const uint8_t kCaseWifi = 22;
const uint8_t kCaseGps = 23;
// The text row of the first pretest verdict; ui_show_text returns the row for the next one.
const int kPretestFirstRow = 3;

void bt_scan_call(void) {
  eng_bt_scan_start();
}

// Filled by position: each list is followed by its row count, then come the GPS, Bluetooth and
// Wi-Fi functions. The order must match the fields of series_calls.
const series_calls kDefaultCalls = {
    menu_auto_test,  MENU_AUTO_TEST_ROWS,
    multi_test_item, MULTI_TEST_ROWS,
    gpsOpen,         gpsClose,
    bt_scan_call,    eng_wifi_scan_start,
    wifiClose,
};

// The lock covers only the reading of the pointer. The caller goes on using the table after the
// unlock, so a table given to series_use_calls must outlive every series and start thread that
// fetched it.
const series_calls* current_calls(void) {
  pthread_mutex_lock(&g_auto_series.lock);
  const series_calls* c = g_auto_series.calls;
  pthread_mutex_unlock(&g_auto_series.lock);
  return c != nullptr ? c : &kDefaultCalls;
}

uint8_t case_of(const menu_info& row) {
  // Only the low byte of a row's id is the case number: 0x0115 gives 21.
  return (uint8_t)(row.id & 0xff);
}

int supported(uint8_t id) {
  return test_case_support(id) != 0;
}

int is_pretest_id(const series_calls* calls, uint8_t id) {
  for (int i = 0; i < calls->pretest_rows; i++)
    if (case_of(calls->pretests[i]) == id) return 1;
  return 0;
}

long monotonic_s(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long)ts.tv_sec;
}

void start_detached(void* (*body)(void*)) {
  pthread_mutex_lock(&g_auto_series.lock);
  // Counted before the thread exists, so wait_starters cannot see 0 while a thread is still about
  // to run. Each `body` must call starter_ended exactly once, on whichever path it leaves.
  g_auto_series.starters++;
  pthread_mutex_unlock(&g_auto_series.lock);
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins these threads; their end is known only through the count.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int err = pthread_create(&thread, &attr, body, nullptr);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    LOGE_FAIL_WITH(err, "pthread_create failed");
    pthread_mutex_lock(&g_auto_series.lock);
    g_auto_series.starters--;
    pthread_mutex_unlock(&g_auto_series.lock);
  }
}

void starter_ended(void) {
  pthread_mutex_lock(&g_auto_series.lock);
  g_auto_series.starters--;
  pthread_cond_broadcast(&g_auto_series.ended);
  pthread_mutex_unlock(&g_auto_series.lock);
}

void wait_starters(void) {
  pthread_mutex_lock(&g_auto_series.lock);
  // A loop, because each ending thread wakes the waiter: when the count goes from 2 to 1 it has to
  // wait again. Spurious wake-ups are covered too.
  while (g_auto_series.starters > 0)
    pthread_cond_wait(&g_auto_series.ended, &g_auto_series.lock);
  pthread_mutex_unlock(&g_auto_series.lock);
}

// The radios the start threads switched on go off again, once those
// threads are done (a late open would leave one on).
void radios_off(const series_calls* calls) {
  wait_starters();
  calls->gps_close();
  if (supported(kCaseWifi)) calls->wifi_close();
}

// The two results that end a series early; run_rows and fail_retest share this test.
int stops_series(int ret) {
  return ret == BUTTON_MIDDLE || ret == BUTTON_VOLUP;
}

int stored_result(uint8_t id) {
  pthread_mutex_lock(&g_result_store.mutex);
  const uint8_t* records =
      pcba_phone ? g_result_store.pcba_result : g_result_store.phone_result;
  // A record is 4 bytes long and its last byte is the result: case 22 is read at index 91.
  // `pcba_phone` chooses the array, so it has to be set for the current series first.
  int r = records[4 * id + 3];
  pthread_mutex_unlock(&g_result_store.mutex);
  return r;
}

// Runs every row not judged by a pretest; 1 when one stopped the series.
int run_rows(const series_calls* calls, const menu_info* list, int pcba) {
  for (int i = 0; i < SERIES_LIST_ROWS && list[i].func != nullptr; i++) {
    uint8_t id = case_of(list[i]);
    // Such a row gets its verdict later, in show_multi_test_result, from what the start threads
    // prepared in the meantime.
    if (is_pretest_id(calls, id)) {
      LOGD("%s: mmitest break, id=%d\n", __func__, id);
      continue;
    }
    // Progress of a long series: logged at the default level.
    if (pcba)
      LOGI("%s: mmitest Do id=%d\n", __func__, id);
    else
      LOGI("%s: mmitest Do, id=%d\n", __func__, id);
    long start = monotonic_s();
    int ret = run_menu_row(&list[i]);
    // Clears the drawing to opaque black after each row, so nothing of it is left for the next
    // one.
    gr_color(0, 0, 0, 255);
    gr_clear();
    LOGI("%s: ********* %s Test Time: %ds *********\n", __func__, list[i].title,
         (int)(monotonic_s() - start));
    if (stops_series(ret)) return 1;
  }
  return 0;
}

}  // namespace

const series_calls* series_calls_default(void) {
  return &kDefaultCalls;
}

// Takes effect at the next current_calls. A series already running keeps the table it fetched at
// its start.
void series_use_calls(const series_calls* calls) {
  pthread_mutex_lock(&g_auto_series.lock);
  g_auto_series.calls = calls;
  pthread_mutex_unlock(&g_auto_series.lock);
}

void auto_series_reset(void) {
  // Waits first, so no start thread of the last series is still at work when the table changes.
  wait_starters();
  series_use_calls(nullptr);
}

void* test_gps_open(void*) {
  const series_calls* calls = current_calls();
  if (supported(kCaseGps)) {
    int ret = calls->gps_open();
    if (ret < 0)
      LOGE("%s: gps open error = %d" FAIL_SUFFIX "\n", __func__, ret,
           FAIL_ARGS);
  }
  // Reached also when the case is unsupported or the open failed; without it wait_starters would
  // block for good.
  starter_ended();
  return nullptr;
}

void* eng_bt_wifi_start(void*) {
  const series_calls* calls = current_calls();
  LOGD("%s: ==== eng_bt_wifi_start ====\n", __func__);
  if (supported(kCaseBt) && supported(kCaseWifi)) calls->bt_scan();
  // The Wi-Fi pretest judges from a scan: this one is the series' scan.
  if (supported(kCaseWifi) && calls->wifi_scan() < 0)
    LOGE("%s: wifi scan failed\n", __func__);
  LOGD("%s: ==== eng_bt_wifi_end ====\n", __func__);
  starter_ended();
  return nullptr;
}

// `list` must have room for SERIES_LIST_ROWS rows. The zeroed rest marks the end by a null `func`,
// but a full list has no such mark, which is why its readers check the row limit as well.
// Unsupported rows leave no gap: if source rows 0 and 2 are supported, they become rows 0 and 1.
int series_build_list(const series_calls* calls, int first, menu_info* list) {
  memset(list, 0, sizeof(menu_info) * SERIES_LIST_ROWS);
  int n = 0;
  for (int i = first; i < calls->source_rows && n < SERIES_LIST_ROWS; i++) {
    const menu_info& row = calls->source[i];
    if (row.func == nullptr) break;
    if (!supported(case_of(row))) continue;
    list[n++] = row;
    LOGD("%s: mmitest pmenu[%d].title=%s\n", "auto_all_test", n - 1, row.title);
  }
  return n;
}

// Calls each supported pretest's function and takes exactly 1 as passed. It runs before
// radios_off, since the pretests judge what the start threads opened and scanned.
void show_multi_test_result(void) {
  const series_calls* calls = current_calls();
  ui_fill_locked();
  ui_show_title("- 多项测试结果");
  gr_flip();
  int row = kPretestFirstRow;
  for (int i = 0; i < calls->pretest_rows; i++) {
    const menu_info& pre = calls->pretests[i];
    uint8_t id = case_of(pre);
    if (!supported(id) || pre.func == nullptr) continue;
    int passed = pre.func() == 1;
    // The series list's title of the id, less its first character.
    const char* title = "";
    // Pretest rows are matched to the series list by case number only; without a match the line
    // shows an empty name.
    for (int j = 0; j < calls->source_rows; j++)
      if (calls->source[j].func != nullptr && case_of(calls->source[j]) == id) {
        title = calls->source[j].title;
        break;
      }
    char line[128];
    snprintf(line, sizeof(line), "%s: %s", title[0] != '\0' ? title + 1 : "",
             passed ? "成功" : "失败");
    ui_set_color(passed ? UI_COLOR_GREEN : UI_COLOR_RED);
    row = ui_show_text(row, 0, line);
    gr_flip();
  }
  item_wait_ms(1000);
}

// Reruns only the rows whose stored result is 2, pretest rows included, as they are in the list
// too. radios_off has already run by then.
void fail_retest(const menu_info* list) {
  for (int i = 0; i < SERIES_LIST_ROWS && list[i].func != nullptr; i++) {
    if (stored_result(case_of(list[i])) != 2) continue;
    if (stops_series(run_menu_row(&list[i]))) return;
  }
}

// GPS, Bluetooth and Wi-Fi start in the background while the rows run, which gives them time
// before their verdict. A stopped series skips the pretest verdicts and the re-test, yet still
// switches the radios off and writes its results.
int auto_series_run(int pcba, const char* path) {
  const series_calls* calls = current_calls();
  start_detached(test_gps_open);
  start_detached(eng_bt_wifi_start);
  pcba_phone = (uint8_t)(pcba ? 1 : 0);
  menu_info list[SERIES_LIST_ROWS];
  // A PCBA series leaves out row 0 of the source list.
  series_build_list(calls, pcba ? 1 : 0, list);
  if (run_rows(calls, list, pcba)) {
    radios_off(calls);
    write_bin(path);
    return 0;
  }
  show_multi_test_result();
  radios_off(calls);
  // Any answer other than the middle button goes straight to writing the results.
  if (ui_handle_button(NULL, "重测失败项", "返回") == BUTTON_MIDDLE) {
    LOGD("%s: mmitest retest fail cases!\n", __func__);
    fail_retest(list);
  }
  // Written after the re-test, so that the file can take in its new results.
  write_bin(path);
  return 0;
}

int PCBA_auto_all_test(void) {
  return auto_series_run(1, PCBA_RESULT_FILE);
}

int auto_all_test(void) {
  return auto_series_run(0, PHONE_RESULT_FILE);
}
