// Case 16, the charging test: a worker reads the power-supply nodes, shows
// the battery and charger values, measures the charging current and posts
// the verdict itself; the operator can only fail the test.
#include "item_charge.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "item_nodes.h"
#include "item_verdict.h"
#include "item_wait.h"
#include "platform/node_write.h"
#include "result_store.h"
#include "test_items.h"
#include "test_worker.h"

namespace {

const int kCaseCharge = 16;
const int kSamples = 50;
// After sorting, indexes 10 to 39 are averaged, which drops the ten lowest and ten highest
// readings.
const int kSampleFrom = 10;
const int kSampleCount = 30;
const int kMinCurrentMa = 199;    // the average must be above
const int kFullBatteryMv = 4150;  // at or above: "use a battery not full"
const int kExtFirstPassMa = -40;  // first reading at or above passes
const int kExtThirdPassMa = -39;  // third reading at or above passes
const int kExtSwingMa = 300;      // both differences above pass
const long kRoundPauseMs = 300;   // before the next round without a charger

// The verdict is kept beside the worker so that the main thread can tell the worker's pass from a
// pass key pressed by the operator.
struct charge_state {
  test_worker worker;
  std::atomic<int> verdict;  // what the worker posted, 0 before
};

charge_state g_charge;

void charge_reset(void) {
  g_charge.worker.started = 0;
  g_charge.worker.running.store(0);
  g_charge.verdict.store(0);
}

int running(void) {
  return g_charge.worker.running.load();
}

// An unreadable or empty node gives 0, as does text that does not start with a number, so callers
// can't tell a failed read from a real zero.
int read_int(const char* path) {
  char text[24];
  if (item_read_node(path, text, sizeof text, 16) <= 0) return 0;
  return atoi(text);
}

int batvol_mv(void) {
  return read_int(CHARGE_BATVOL_NODE);
}

// The caller's name is passed in so that the log shows which of the two switches failed. A failure
// is only logged; the test goes on.
void write_stop(const char* fn, const char* value) {
  int fd = phone_node_open(CHARGE_STOP_NODE);
  if (fd < 0) {
    LOGE_AS(fn, "open %s failed: %s\n", CHARGE_STOP_NODE, strerror(errno));
    return;
  }
  // Two bytes are written: the digit and the string's terminating NUL.
  if (phone_node_write(fd, value, 2) != 2)
    LOGE_AS(fn, "write %s failed: %s\n", CHARGE_STOP_NODE, strerror(errno));
  phone_node_close(fd);
}

// Only an exact 1 counts as online, so a node that can't be read means no charger.
int charger_online(void) {
  return charge_get_usbin() == 1 || charge_get_acin() == 1;
}

// Averages the middle 30 of 50 samples of the charging current.
int sample_current(void) {
  int samples[kSamples];
  char text[40];
  for (int i = 0; i < kSamples; i++) {
    charge_get_chrcur(text, sizeof text);
    samples[i] = atoi(text);
    usleep(10);
  }
  // Sorting puts outliers at both ends, where the sum leaves them out: thirty middle readings of
  // 450 add up to 13500 and give 450, whatever the other twenty were.
  std::sort(samples, samples + kSamples);
  int sum = 0;
  for (int i = kSampleFrom; i < kSampleFrom + kSampleCount; i++)
    sum += samples[i];
  return sum / kSampleCount;
}

void show_not_charging(int row) {
  ui_set_color(UI_COLOR_RED);
  ui_show_text(row, 0, "当前未在充电");
  gr_flip();
}

// The format must take a string, an int and a string, in that order. The row is cleared first so
// that a shorter number leaves no digits of the previous one; the result is the row that follows.
int show_current(int row, const char* label, int ma, const char* format) {
  char line[96];
  snprintf(line, sizeof line, format, label, ma, "mA");
  ui_clear_rows(row, 1);
  return ui_show_text(row, 0, line);
}

// The external charger chip's verdict (1 or 2) from the fuel gauge; `row`
// is moved past the current line.
int judge_external(int* row_io) {
  // The start row is kept because all three readings are drawn over each other there, while the
  // caller's row moves on only once.
  int row = *row_io;
  item_wait_ms(2000);
  int first = battery_current();
  ui_set_color(UI_COLOR_GREEN);
  *row_io = show_current(row, "流入电池电流:", first, "%s%d %s");
  gr_flip();
  LOGD("%s: first %d mA\n", __func__, first);
  // A first reading such as -25 mA passes at once; -350 mA goes on to the comparison with charging
  // switched off and on again.
  if (first >= kExtFirstPassMa) {
    disable_charge();
    return 1;
  }
  // The second reading is taken with charging off and the third with it on again, each after two
  // seconds for the current to settle.
  disable_charge();
  item_wait_ms(2000);
  int second = battery_current();
  show_current(row, "流入电池电流:", second, "%s%d %s");
  gr_flip();
  enable_charge();
  item_wait_ms(2000);
  int third = battery_current();
  show_current(row, "流入电池电流:", third, "%s%d %s");
  gr_flip();
  disable_charge();
  LOGD("%s: second %d mA, third %d mA\n", __func__, second, third);
  // The third reading passes on its own from -39 mA upwards, or when switching made a clear
  // difference both ways: -200, -600, -180 gives 400 and 420, a pass. With -200, -350, -180 the
  // differences are 150 and 170, and the verdict is 2.
  int pass = third >= kExtThirdPassMa ||
             (first - second > kExtSwingMa && third - second > kExtSwingMa);
  return pass ? 1 : 2;
}

}  // namespace

float charge_get_batvol(void) {
  return (float)(batvol_mv() * 0.001);
}

float charge_get_chrvol(void) {
  return (float)(read_int(CHARGE_CHRVOL_NODE) * 0.001);
}

int charge_get_chrcur(char* buf, int size) {
  // Refused before the cast, which would turn a negative size into a huge one.
  if (size <= 0) return -1;
  return item_read_node(CHARGE_CURRENT_NODE, buf, (size_t)size, 32);
}

int charge_get_usbin(void) {
  return read_int(CHARGE_USB_ONLINE_NODE);
}

int charge_get_acin(void) {
  return read_int(CHARGE_AC_ONLINE_NODE);
}

int battery_current(void) {
  return read_int(CHARGE_FGU_NODE);
}

void enable_charge(void) {
  write_stop(__func__, "0");
}

void disable_charge(void) {
  write_stop(__func__, "1");
}

// First waits for a good battery or a charger, then repeats measuring rounds until one reaches a
// verdict. When it is stopped early it returns without posting anything.
void* charge_thread(void*) {
  if (!test_worker_await_ui(&g_charge.worker)) return nullptr;
  // The battery check.
  while (running()) {
    char health[40];
    item_read_node(CHARGE_HEALTH_NODE, health, sizeof health, 32);
    // Only the first four characters are compared, so a line end after the word does no harm.
    // Leaving here does not touch pass_disabled; each measuring round sets it.
    if (strncmp(health, "Good", 4) == 0) break;
    if (charger_online()) {
      enable_charge();
      pass_disabled.store(0);
      break;
    }
    show_not_charging(2);
    item_wait_ms(100);
    ui_clear_rows(2, 2);
    pass_disabled.store(1);
  }
  item_wait_ms(100);
  while (running()) {
    char line[96];
    int mv = batvol_mv();
    ui_clear_rows(2, 5);
    ui_set_color(UI_COLOR_WHITE);
    snprintf(line, sizeof line, "%s%.2f %s", "电池电压:", mv * 0.001, "V");
    int row = ui_show_text(2, 0, line);
    int usb = charge_get_usbin() == 1;
    int ac = charge_get_acin() == 1;
    if (usb || ac) {
      enable_charge();
      pass_disabled.store(0);
    } else {
      pass_disabled.store(1);
    }
    char current[40];
    charge_get_chrcur(current, sizeof current);
    // The current node's text selects the method: with this phrase in it the verdict comes from
    // the fuel gauge, otherwise the node is read as a number of mA.
    int external = strstr(current, "ext charge ic") != nullptr;
    int average = 0;
    if (!external) {
      if (strstr(current, "discharging")) {
        show_not_charging(row);
        item_wait_ms(kRoundPauseMs);
        // Starting the round over rereads the voltage and the charger state, so plugging in a
        // charger is noticed, and a stop request ends the loop.
        continue;
      }
      average = sample_current();
    }
    // Set above when neither charger was online in this round, so a measured average without a
    // charger is never judged.
    if (pass_disabled.load()) {
      show_not_charging(row);
      item_wait_ms(kRoundPauseMs);
      continue;
    }
    ui_set_color(UI_COLOR_GREEN);
    row = ui_show_text(row, 0, "当前正在充电...");
    gr_flip();
    ui_set_color(UI_COLOR_WHITE);
    snprintf(line, sizeof line, "%s%s", "充电器类型:", usb ? "USB" : "AC");
    row = ui_show_text(row, 0, line);
    snprintf(line, sizeof line, "%s%.2f %s", "充电电压:", charge_get_chrvol(),
             "V");
    row = ui_show_text(row, 0, line);
    gr_flip();
    int verdict;
    if (external) {
      verdict = judge_external(&row);
    } else {
      ui_set_color(UI_COLOR_GREEN);
      row = show_current(row, "充电电流:", average, "%s%d%s");
      disable_charge();
      // The average must exceed the limit: 199 mA fails and 200 mA passes.
      verdict = average > kMinCurrentMa ? 1 : 2;
      // Only adds a hint and leaves the failure standing: 150 mA at 4200 mV fails with the advice,
      // 150 mA at 3800 mV fails without it. The voltage is read anew, now that charging has been
      // switched off.
      if (verdict == 2 && batvol_mv() >= kFullBatteryMv) {
        ui_set_color(UI_COLOR_RED);
        row = ui_show_text(row, 0, "请使用未充满电池测试");
      }
    }
    item_show_verdict(row, verdict == 1);
    item_wait_ms(1000);
    // Stored before the post: the main thread wakes on the post and checks this value, and would
    // take a genuine pass for the operator's key if it still read 0.
    g_charge.verdict.store(verdict);
    test_worker_post(&g_charge.worker, verdict);
    return nullptr;
  }
  return nullptr;
}

int test_charge_start(void) {
  // Clears the verdict of an earlier run before the worker starts, as an old 1 would let the
  // operator's pass key through.
  charge_reset();
  ui_fill_locked();
  ui_show_title("- 充电");
  gr_flip();
  test_worker_start(&g_charge.worker, charge_thread, nullptr);
  item_wait_ms(10);
  // Only the worker passes the test: the operator's pass key (which a
  // missing pass button does not stop) is ignored.
  int ret = ui_handle_button(nullptr, nullptr, "失败");
  // A 1 with the verdict still 0 came from the operator and is waited past; a 1 after the worker
  // stored its own pass ends the loop, and so does any other answer.
  while (ret == 1 && g_charge.verdict.load() != 1)
    ret = ui_handle_button_again(nullptr, nullptr, "失败");
  // The worker is stopped before charging is enabled, since it could otherwise switch charging off
  // again afterwards.
  test_worker_stop(&g_charge.worker);
  // Leave the phone charging.
  enable_charge();
  save_result(kCaseCharge, ret);
  // The flag lives outside this test, so it is cleared even when the operator gave up with no
  // charger connected.
  pass_disabled.store(0);
  item_wait_ms(500);
  return ret;
}
