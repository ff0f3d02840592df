// Case 15 asks the modem whether each SIM is present (the test draws the
// answers from a worker, the pretest only stores them); case 26 brings the
// protocol stack up in a test mode, waits for the network and dials.
#include "item_sim_tel.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <cutils/properties.h>

#include "at_channel.h"
#include "at_tokenizer.h"
#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "item_verdict.h"
#include "item_wait.h"
#include "modem_state.h"
#include "platform/wait_time.h"
#include "result_store.h"
#include "test_items.h"

// Runs two modem tests over AT commands and stores their verdicts. In the SIM test
// sim_check_thread queries and draws while test_sim_start sits in the button wait, which the
// worker ends by posting 1 or 2. The pretest makes the same queries on the calling thread. Both
// pass only when each counted SIM answers state 0, and a completed check leaves the number present
// in s_sim_state. The telephony test sends its commands in sequence, dials only after registration
// and leaves the verdict to the operator.
int s_sim_state;
const char* const sim_name[SIM_MAX] = {"检测SIM卡1", "检测SIM卡2"};
sim_test_state g_sim_test;

namespace {

const uint8_t kCaseSim = 15;
const uint8_t kCaseTel = 26;
const int kSimFirstRow = 6;
const int kSfun4TimeoutS = 100;
const long kRegisterWaitS = 101;
const long kRegisterPauseMs = 2000;
const long kStackSettleMs = 3000;

// The cap keeps the worker's index inside sim_name: a count of 3 becomes 2. A count of 0 passes
// through and makes the callers fail the test.
int sim_count(void) {
  int n = g_modem.sim_count;
  return n > SIM_MAX ? SIM_MAX : n;
}

int lte_modem(void) {
  char value[PROPERTY_VALUE_MAX] = {0};
  property_get("persist.modem.l.enable", value, "");
  return strcmp(value, "1") == 0;
}

// 64 bits: a 32-bit long of milliseconds wraps after 24 days of uptime.
int64_t monotonic_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// The telephony channel of phone 0; the reply (when wanted) terminated.
int tel_at(const char* cmd, char* rsp, size_t len, int timeout) {
  char command[64];
  snprintf(command, sizeof(command), "%s", cmd);
  if (rsp != nullptr) memset(rsp, 0, len);
  int ret = telSendAt(0, command, rsp, len, timeout);
  if (rsp != nullptr) rsp[len - 1] = '\0';
  return ret;
}

// Asks at least once, and a failed query counts as not registered yet, so it is repeated after the
// pause.
int registered_in_time(void) {
  const int64_t limit_ms = phone_wait_s_ms(kRegisterWaitS);
  const int64_t start = monotonic_ms();
  char rsp[SIM_REPLY_SIZE];
  for (;;) {
    if (tel_at("AT+CREG?", rsp, sizeof(rsp), 0) >= 0 && creg_registered(rsp))
      return 1;
    if (monotonic_ms() - start >= limit_ms) return 0;
    item_wait_ms(kRegisterPauseMs);
    // Skips a further query when the pause used up the time. With a limit of 101000 ms and instant
    // replies, the last query goes out at 100000 and the wait ends at 102000.
    if (monotonic_ms() - start >= limit_ms) return 0;
  }
}

}  // namespace

void sim_test_reset(void) {
  // The worker writes s_sim_state, so it is stopped before the count is cleared.
  test_worker_stop(&g_sim_test.worker);
  s_sim_state = 0;
}

int sim_state_from_reply(char* reply) {
  char* cur = strstr(reply, "EUICC");
  int state = -1;
  // The calls share one cursor and must run in this order. The first failure gives -1, which
  // callers treat like a failed command: not present.
  if (cur == nullptr || eng_tok_start(&cur) < 0 ||
      eng_tok_nextint(&cur, &state) < 0)
    return -1;
  return state;
}

int sim_state_of(int phone) {
  char rsp[SIM_REPLY_SIZE] = {0};
  char cmd[] = "AT+EUICC?";
  if (sendATCmd(phone, cmd, rsp, sizeof(rsp), 0) < 0) return -1;
  // Keeps the parser's search inside the buffer even when the reply fills it.
  rsp[sizeof(rsp) - 1] = '\0';
  return sim_state_from_reply(rsp);
}

int creg_registered(char* reply) {
  char* cur = strstr(reply, "CREG");
  LOGD("%s: +CREG =%s\n", "test_tel_start", cur != nullptr ? cur : "");
  int mode = -1, state = -1;
  if (cur == nullptr || eng_tok_start(&cur) < 0 ||
      eng_tok_nextint(&cur, &mode) < 0)
    return 0;
  LOGD("%s: get ps mode=%d\n", "test_tel_start", mode);
  // The state is read only in mode 2: values 2,1 count as registered, while 2,2 and 1,1 do not.
  if (mode != 2 || eng_tok_nextint(&cur, &state) < 0) return 0;
  LOGD("%s: get ps state=%d\n", "test_tel_start", state);
  return state == 1 || state == 5 || state == 8;
}

// An unset property reads as "0" and so means no. The answer selects both the test-mode command
// and the number dialled in test_tel_start.
int isLteOnly(void) {
  char value[PROPERTY_VALUE_MAX] = {0};
  property_get("persist.radio.ssda.testmode", value, "0");
  LOGD("%s: isLteOnly: persist.radio.ssda.testmode=%s\n\n", __func__, value);
  return strcmp(value, "3") == 0;
}

void* sim_check_thread(void* arg) {
  test_worker* w = (test_worker*)arg;
  if (!test_worker_await_ui(w)) return nullptr;
  const int count = sim_count();
  int present = 0;
  for (int i = 0; i < count && w->running.load(); i++) {
    int state = sim_state_of(i);
    LOGD("%s: get sim%d, state=%d\n", __func__, i, state);
    if (!w->running.load()) break;  // the operator ended the test meanwhile
    // Three rows per SIM: the first uses rows 6 and 7, the second 9 and 10, and with two SIMs the
    // verdict lands on row 12.
    int row = kSimFirstRow + 3 * i;
    ui_set_color(UI_COLOR_WHITE);
    ui_show_text(row, 0, sim_name[i]);
    ui_set_color(state == 0 ? UI_COLOR_GREEN : UI_COLOR_RED);
    ui_show_text(row + 1, 0, state == 0 ? "成功" : "失败");
    gr_flip();
    if (state == 0) present++;
  }
  // Only a check that ran to its end draws and posts its verdict.
  if (!w->running.load()) return nullptr;
  s_sim_state = present;
  // Without the count check, a phone reporting no SIMs would pass with 0 of 0 present.
  int passed = count > 0 && present == count;
  ui_set_color(passed ? UI_COLOR_GREEN : UI_COLOR_RED);
  ui_show_text(kSimFirstRow + 3 * count, 0, passed ? "测试成功!" : "测试失败!");
  ui_clear_rows(4, 1);
  ui_set_color(UI_COLOR_WHITE);
  ui_show_text(4, 0, "检测结果:");
  gr_flip();
  test_worker_post(w, passed ? 1 : 2);
  item_wait_ms(1000);
  return nullptr;
}

int test_sim_start(void) {
  ui_fill_locked();
  ui_show_title("- SIM卡");
  ui_set_color(UI_COLOR_WHITE);
  // Returns 0 without save_result, so the test is put off and no verdict is stored.
  if (lte_modem() && !modem_is_ready()) {
    ui_show_text(2, 0, "后台正在打开SIM卡,请稍候测试");
    gr_flip();
    item_wait_ms(1000);
    return 0;
  }
  ui_show_text(2, 0, "检测SIM卡中...");
  gr_flip();
  test_worker* w = &g_sim_test.worker;
  // The fail value stands when the worker cannot be started.
  int result = 2;
  if (test_worker_start(w, sim_check_thread, w) == 0) {
    result = ui_handle_button(NULL, NULL, NULL);
    test_worker_stop(w);
  }
  save_result(kCaseSim, (uint8_t)result);
  item_wait_ms(500);
  return result;
}

int test_sim_pretest(void) {
  const int count = sim_count();
  int present = 0;
  for (int i = 0; i < count; i++) {
    int state = sim_state_of(i);
    LOGD("%s: mmitest get sim%d, state=%d\n", __func__, i, state);
    if (state == 0) present++;
  }
  s_sim_state = present;
  int verdict = count > 0 && present == count ? 1 : 2;
  save_result(kCaseSim, (uint8_t)verdict);
  return verdict;
}

int test_tel_start(void) {
  const int lte_only = isLteOnly();
  ui_fill_locked();
  ui_show_title("- 电话测试");
  ui_set_color(UI_COLOR_GREEN);
  int row =
      ui_show_text(2, 0, lte_only ? "10086拨打中....." : "112拨打中.....");
  row = ui_show_text(row, 0, "请注意通话语音");
  gr_flip();

  // The mutex is held over the whole restart, so other code that takes it cannot put commands in
  // between. It is released before the registration wait, which can be long. Only the last
  // command's result is kept, as that decides whether the stack came up.
  pthread_mutex_lock(&g_modem.mutex);
  tel_at("AT+SFUN=2", nullptr, 0, 0);
  tel_at("AT+SFUN=5", nullptr, 0, 0);
  item_wait_ms(kStackSettleMs);
  tel_at(lte_only ? "AT+ZQTESTMODEM=21,254" : "AT+ZQTESTMODEM=15,10", nullptr,
         0, 0);
  int stack = tel_at("AT+SFUN=4", nullptr, 0, kSfun4TimeoutS);
  pthread_mutex_unlock(&g_modem.mutex);

  // A stack that failed to start skips the registration wait altogether.
  if (stack < 0 || !registered_in_time()) {
    if (stack >= 0) LOGE_FAIL("mmitest tel test failed");
    ui_set_color(UI_COLOR_RED);
    ui_show_text(row, 0, "打开协议栈失败,请稍后测试");
    gr_flip();
    item_wait_ms(1000);
    save_result(kCaseTel, 2);
    return 2;
  }
  // The closing semicolon asks for a voice call. The result is only logged, since the operator
  // judges the call by ear.
  int ret = tel_at(lte_only ? "ATD10086;" : "ATD112@1,#;", nullptr, 0, 0);
  LOGD("%s: tel send at return: %d\n", __func__, ret);
  ui_show_text(row, 0, "已经拨出....");
  item_wait_ms(200);
  tel_at("AT+SSAM=1", nullptr, 0, 0);
  gr_flip();
  int result = ui_handle_button("成功", NULL, "失败");
  // Hangs up whatever the operator answered, before the verdict is stored.
  tel_at("ATH", nullptr, 0, 0);
  tel_at("AT", nullptr, 0, 0);
  save_result(kCaseTel, (uint8_t)result);
  return result;
}
