// The menu loops driven by keys on a memory display: entering and leaving
// sub-menus, what leaving writes, rows of items that are not built yet, and
// worker keys after a row has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "case_tables.h"
#include "config_file.h"
#include "items_not_built.h"
#include "log_records.h"
#include "menu_loops.h"
#include "platform/wait_time.h"
#include "result_store.h"
#include "ui_fixture.h"
#include "wait_watch.h"

namespace {

using namespace std::chrono_literals;

class MenuLoops : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    phone_time_set_scale(1);
    config_reset();
    for (int id : {0, 3, 26, 54})
      g_config.case_support_table[id] = {(uint8_t)id, 1};
    config_supported_item();
    root_.mkdirs("/productinfo");
    result_file_create(PCBA_RESULT_FILE, 1);
    result_file_create(PHONE_RESULT_FILE, 0);
    result_store_reset();
    read_bin();
    menu_loops_reset();
    ui_test_begin();
  }
  void TearDown() override {
    phone_time_set_scale(0);
    UiTest::TearDown();
  }

  // Runs `loop` on a thread and hands it `keys`, one each time the UI waits
  // for a key again. Returns true when the loop returned after the last key.
  template <typename F>
  bool drive(F loop, const std::vector<int>& keys) {
    unsigned long seq = watch_.now();
    auto done = std::async(std::launch::async, loop);
    for (int key : keys) {
      if (!watch_.until(seq + 1)) break;
      seq = watch_.now();
      key_queue_push(key);
    }
    if (done.wait_for(10s) == std::future_status::ready) return true;
    // Watchdog: back out of every level so the thread ends.
    while (done.wait_for(100ms) != std::future_status::ready)
      key_queue_push(116);
    return false;
  }

  std::string file(const char* path) { return root_.read(path); }
  WaitWatch watch_;
};

TEST_F(MenuLoops, LeavingTheSpotMenuWritesBothFiles) {
  ASSERT_EQ(file(PHONE_RESULT_FILE)[255], 0);
  ASSERT_EQ(file(PCBA_RESULT_FILE)[255], 0);
  pcba_phone = 1;
  save_result(3, 1);  // the PCBA file counts case 3 only
  pcba_phone = 0;
  save_result(0, 1);  // the whole-phone file counts 0 and 3
  save_result(3, 1);
  EXPECT_TRUE(drive(show_suggestion_test_menu, {116}));
  EXPECT_EQ(g_menu_loops.record.current, ROOT_MENU);
  // Each file got its own array: both verdicts are now "all passed".
  EXPECT_EQ(file(PHONE_RESULT_FILE)[255], 1);
  EXPECT_EQ(file(PCBA_RESULT_FILE)[255], 1);
  EXPECT_EQ(file(PCBA_RESULT_FILE)[4 * 0 + 3], 0)
      << "the PCBA array, not the whole-phone one";
  EXPECT_EQ(pcba_phone, 0);
}

TEST_F(MenuLoops, LeavingASingleTestMenuWritesItsFile) {
  pcba_phone = 1;
  save_result(3, 1);  // the PCBA file's only counted case
  pcba_phone = 0;
  save_result(3, 1);
  save_result(0, 2);
  EXPECT_TRUE(drive(show_pcba_test_menu, {106}));
  EXPECT_EQ(pcba_phone, 1);
  EXPECT_EQ(file(PCBA_RESULT_FILE)[255], 1);
  EXPECT_EQ(file(PHONE_RESULT_FILE)[255], 0)
      << "the whole-phone file is not written";
  EXPECT_TRUE(drive(show_phone_test_menu, {116}));
  EXPECT_EQ(file(PHONE_RESULT_FILE)[255], 2);
}

// Start functions of rows whose items are not built, as items_not_built.cpp
// makes them (whichever items are still missing).
int not_built_sim(void) {
  return item_not_built("- SIM卡");
}
int not_built_series(void) {
  return item_not_built("- PCBA自动测试");
}

TEST_F(MenuLoops, ARowThatIsNotBuiltStoresNothing) {
  g_config.case_support_table[15] = {15, 1};
  config_supported_item();
  std::string before =
      std::string((const char*)g_result_store.phone_result, 256);
  // Run the row as a menu runs it, end it with the pass key.
  const menu_info row = {15, "- SIM卡", not_built_sim};
  EXPECT_TRUE(drive([&row] { return run_menu_row(&row); }, {114}));
  EXPECT_EQ(std::string((const char*)g_result_store.phone_result, 256), before);
}

TEST_F(MenuLoops, ResultPageRerunRewritesBothFiles) {
  root_.write(PHONE_RESULT_FILE, std::string(256, '\0'));
  read_bin();
  // Open the whole-phone result page, re-run its first row, leave.
  EXPECT_TRUE(drive(show_phone_test_result, {115, 158, 116}));
  EXPECT_EQ(file(PHONE_RESULT_FILE)[255], 1) << "written after the re-run";
  EXPECT_EQ(g_menu_loops.record.current, ROOT_MENU);
}

TEST_F(MenuLoops, RootIgnoresBackAndRemembersTheStartedRow) {
  LogRecords log;
  unsigned long seq = watch_.now();
  std::thread loop(show_root_menu);
  auto step = [&](int key) {
    EXPECT_TRUE(watch_.until(seq + 1));
    seq = watch_.now();
    key_queue_push(key);
  };
  step(116);  // back: nothing
  step(106);  // home: nothing
  step(114);
  step(114);
  step(115);  // "- PCBA单项测试": enter
  step(116);  // leave it
  EXPECT_TRUE(watch_.until(seq + 1));
  EXPECT_EQ(g_menu_loops.record.current, ROOT_MENU);
  EXPECT_EQ(g_menu_loops.record.highlight, 2);
  EXPECT_EQ(g_menu_loops.record.saved, 2);
  // The root's keys are logged under its own name, the sub-menu's under
  // the sub-menus' shared one.
  EXPECT_TRUE(log.has("show_root_menu: the pressed key = 116\n"));
  EXPECT_TRUE(log.has("show_menu: the pressed key = 116\n"));
  EXPECT_FALSE(log.has("show_menu: the pressed key = 106\n"));
  g_menu_loops.root_menu_stop = 1;
  key_queue_push(114);
  auto joined = std::async(std::launch::async, [&] { loop.join(); });
  ASSERT_EQ(joined.wait_for(10s), std::future_status::ready);
}

TEST_F(MenuLoops, NotBuiltItemsSayWhatTheyAreAndGiveNoVerdict) {
  const test_start_fn items[] = {not_built_sim, not_built_series};
  for (test_start_fn item : items) {
    std::string phone_before((const char*)g_result_store.phone_result, 256);
    std::string pcba_before((const char*)g_result_store.pcba_result, 256);
    unsigned long seq = watch_.now();
    auto done = std::async(std::launch::async, item);
    ASSERT_TRUE(watch_.until(seq + 1));
    // Its screen: the title bar with its title, and the "not built" rows.
    int title = ui_geo.title_height;
    EXPECT_EQ(shown(719, 1), 0x3e0a33u);
    EXPECT_GT(count_shown(0, 0, 360, title,
                          [](uint32_t p) { return red_of(p) > 150; }),
              50);
    int rows_top = title + ui_geo.text_height,
        rows_end = title + 3 * ui_geo.text_height;
    EXPECT_GT(count_shown(0, rows_top, 720, rows_end,
                          [](uint32_t p) { return red_of(p) > 150; }),
              100);
    key_queue_push(114);  // the pass key: still no verdict
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(done.get(), 0);
    EXPECT_EQ(std::string((const char*)g_result_store.phone_result, 256),
              phone_before);
    EXPECT_EQ(std::string((const char*)g_result_store.pcba_result, 256),
              pcba_before);
  }
}

int late_worker_row(void) {
  return 1;
}

TEST_F(MenuLoops, WorkerKeysAfterARowAreDropped) {
  menu_info row = {3, "- 按键", late_worker_row};
  EXPECT_EQ(run_menu_row(&row), 1);
  ui_push_result(2);  // a worker that outlived its test
  EXPECT_EQ(key_queue.count, 0);
  menu_info none = {3, "- 按键", nullptr};
  EXPECT_EQ(run_menu_row(&none), 0);
  ui_test_begin();
}

}  // namespace
