// The support-filtered lists and set_menu() over the menu ids.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "case_tables.h"
#include "common/ui_geometry.h"
#include "config_file.h"
#include "menu_record.h"

namespace {

// Marks exactly `ids` supported (positions = ids, as a correct file does).
void support_only(const std::vector<int>& ids, int flag = 1) {
  // Clears the entries of the previous call first. Each id is also used as the table index, so it
  // must lie within 0 to 63.
  config_reset();
  for (int id : ids) {
    g_config.case_support_table[id].id = (uint8_t)id;
    g_config.case_support_table[id].flag = (uint8_t)flag;
  }
}

std::vector<int> ids_of(const menu_info* list) {
  std::vector<int> ids;
  // Stops at the first row without a function, or at the list's capacity when no such row comes.
  for (int i = 0; i < MENU_LIST_MAX && list[i].func != nullptr; i++)
    ids.push_back((int)list[i].id);
  return ids;
}

std::vector<int> all_ids() {
  std::vector<int> v;
  // 0 to 63 covers the whole support table; the lookup test shows 64 to be outside it.
  for (int i = 0; i < 64; i++) v.push_back(i);
  return v;
}

// The entries are placed on purpose where id and position differ. Asking for 0 gives the flag of
// the entry holding id 15, and asking for 15 gives 0, because position 15 is empty.
TEST(SupportTable, LookupIsByPositionAndBounded) {
  config_reset();
  g_config.case_support_table[0] = {15, 1};
  g_config.case_support_table[1] = {16, 2};
  EXPECT_EQ(test_case_support(0), 1);
  EXPECT_EQ(test_case_support(1), 2);
  EXPECT_EQ(test_case_support(15), 0);
  // 64 is the first position past the table and 255 the largest value a byte can hold; both must
  // answer "not supported" without reading the table.
  EXPECT_EQ(test_case_support(64), 0);
  EXPECT_EQ(test_case_support(255), 0);
}

TEST(ConfigSupportedItem, FilteredListsKeepSourceOrder) {
  struct list_case {
    const char* what;
    std::vector<int> supported;
    std::vector<int> phone, pcba, spot;
  };
  // With everything supported the phone list has 30 rows and the PCBA list 29, the difference
  // being id 0. Ids 5 and 8 are supported there too, yet appear in none of the three lists, just
  // as {4, 5} yields 4 alone.
  const list_case cases[] = {
      {"nothing supported: three empty lists", {}, {}, {}, {}},
      {"display test never in the PCBA list", {0, 1, 26}, {0, 1}, {1}, {26}},
      {"source order, not id order",
       {46, 3, 44, 2},
       {2, 44, 3, 46},
       {2, 44, 3, 46},
       {}},
      {"id 54 twice among the spot tests", {54, 41}, {}, {}, {54, 54, 41}},
      {"vibration id 4 is the single tests' row", {4, 5}, {4}, {4}, {}},
      {"everything",
       all_ids(),
       {0,  1,  2,  4,  44, 3,  6,  49, 7,  50, 9,  10, 12, 16, 14,
        45, 15, 24, 13, 18, 35, 34, 31, 32, 36, 21, 22, 23, 47, 46},
       {1,  2,  4,  44, 3,  6,  49, 7,  50, 9,  10, 12, 16, 14, 45,
        15, 24, 13, 18, 35, 34, 31, 32, 36, 21, 22, 23, 47, 46},
       {26, 25, 27, 51, 52, 53, 54, 54, 41}},
  };
  for (const list_case& c : cases) {
    support_only(c.supported);
    // The lists must not keep rows from the round before: the second case puts 26 among the spot
    // tests, and the third expects that list to be empty.
    config_supported_item();
    EXPECT_EQ(ids_of(g_menu_lists.phone_test_list), c.phone) << c.what;
    EXPECT_EQ(ids_of(g_menu_lists.pcba_test_list), c.pcba) << c.what;
    EXPECT_EQ(ids_of(g_menu_lists.suggest_test_list), c.spot) << c.what;
  }
  // One id brings in two rows with different titles and functions, manual before automatic, so an
  // id alone does not identify a spot test row.
  support_only({54});
  config_supported_item();
  EXPECT_STREQ(g_menu_lists.suggest_test_list[0].title, "- 距离传感器手动校准");
  EXPECT_STREQ(g_menu_lists.suggest_test_list[1].title, "- 距离传感器自动校准");
  EXPECT_NE(g_menu_lists.suggest_test_list[0].func,
            g_menu_lists.suggest_test_list[1].func);
}

TEST(ConfigSupportedItem, NonZeroFlagOffersTheCase) {
  // Flag 2 counts as supported like flag 1; zero is what leaves a case out.
  support_only({7}, 2);
  config_supported_item();
  EXPECT_EQ(ids_of(g_menu_lists.phone_test_list), std::vector<int>{7});
}

TEST(SetMenu, LoadsEachMenu) {
  struct menu_case {
    int id;
    int per_page;
    const char* title;
    const menu_info* rows;
    int items, pages, end;
  };
  // Reset comes before the filling: it leaves the phone and spot result lists empty, which the two
  // rows with 0 items below rely on.
  menu_lists_reset();
  support_only(all_ids());
  config_supported_item();
  // Result lists: fill 3 rows so "counted" has something to count.
  for (int i = 0; i < 3; i++)
    g_menu_lists.pcba_result_list[i] = menu_phone_test[i];

  // pages is items divided by per_page, rounded up, and end is the smaller of the two: 29 rows at
  // 12 per page give 3 pages and end 12, 11 rows at 12 give 1 page and end 11. An empty list has 0
  // pages, although page is still 1.
  const menu_case cases[] = {
      {ROOT_MENU, 8, " Zelqora工厂测试模式", menu_root, 11, 2, 8},
      {ROOT_MENU, 12, " Zelqora工厂测试模式", menu_root, 11, 1, 11},
      {PCBA_TEST_MENU, 12, "- PCBA单项测试", g_menu_lists.pcba_test_list, 29, 3,
       12},
      {PHONE_TEST_MENU, 5, "- 整机单项测试", g_menu_lists.phone_test_list, 30,
       6, 5},
      {SUGGEST_TEST_MENU, 12, "- 建议抽测项", g_menu_lists.suggest_test_list, 9,
       1, 9},
      {PHONE_VERSION_MENU, 2, "- 手机信息", menu_phone_info_testmenu, 3, 2, 2},
      {PCBA_RESULT_MENU, 12, "- PCBA测试结果", g_menu_lists.pcba_result_list, 3,
       1, 3},
      {PHONE_RESULT_MENU, 12, "- 整机测试结果", g_menu_lists.phone_result_list,
       0, 0, 0},
      {SUGGEST_RESULT_MENU, 12, "- 抽测项结果",
       g_menu_lists.suggest_result_list, 0, 0, 0},
  };
  for (const menu_case& c : cases) {
    // max_items is a global that set_menu() reads, so it has to be set before the call. It keeps
    // its last value afterwards, which is why the tests here that load a menu set their own.
    max_items = c.per_page;
    menu m = {};
    // Values that the call must replace: the old current id 99 has to move to parent, and the
    // highlight 4 has to go back to 0.
    m.current = 99;
    m.highlight = 4;
    ASSERT_EQ(set_menu(&m, c.id), 0);
    EXPECT_STREQ(m.title, c.title) << c.id;
    EXPECT_EQ(m.rows, c.rows) << c.id;
    EXPECT_EQ(m.items, c.items) << c.id;
    EXPECT_EQ(m.pages, c.pages) << c.id;
    EXPECT_EQ(m.end, c.end) << c.id;
    EXPECT_EQ(m.page, 1) << c.id;
    EXPECT_EQ(m.first, 0) << c.id;
    EXPECT_EQ(m.highlight, 0) << c.id;
    EXPECT_EQ(m.parent, 99) << c.id;
    EXPECT_EQ(m.current, c.id) << c.id;
  }
}

TEST(SetMenu, UnknownIdChangesNothing) {
  max_items = 8;
  menu m = {};
  set_menu(&m, ROOT_MENU);
  menu before = m;
  // An unknown id returns 0 just as a known one does, so the return value cannot reveal it; the
  // untouched record does.
  EXPECT_EQ(set_menu(&m, 2), 0);
  EXPECT_EQ(memcmp(&m, &before, sizeof(m)), 0);
}

TEST(SetMenu, RootShowsThePageOfTheSavedRow) {
  struct root_case {
    int per_page, saved;
    int highlight, first, end, page;
  };
  // The saved row selects the page by whole division. Row 10 at 8 per page gives 10 / 8 = 1, so
  // first is 8, page is 2, and end is cut from 16 to the 11 rows there are. At 5 per page the same
  // row sits alone on page 3.
  const root_case cases[] = {
      {8, 0, 0, 0, 8, 1},     {8, 7, 7, 0, 8, 1},
      {8, 8, 8, 8, 11, 2},    // "- 抽测项结果"
      {8, 10, 10, 8, 11, 2},  // "< 恢复出厂设置"
      {5, 10, 10, 10, 11, 3}, {12, 10, 10, 0, 11, 1},
  };
  for (const root_case& c : cases) {
    max_items = c.per_page;
    menu m = {};
    m.saved = (uint8_t)c.saved;
    set_menu(&m, ROOT_MENU);
    EXPECT_EQ(m.highlight, c.highlight) << c.per_page << "/" << c.saved;
    EXPECT_EQ(m.first, c.first) << c.per_page << "/" << c.saved;
    EXPECT_EQ(m.end, c.end) << c.per_page << "/" << c.saved;
    EXPECT_EQ(m.page, c.page) << c.per_page << "/" << c.saved;
    // highlight is an index into the whole list, not into the page, so it must lie from first up
    // to but not including end.
    EXPECT_GE(m.highlight, m.first);
    EXPECT_LT(m.highlight, m.end);
  }
}

TEST(CaseTables, ResultRowsAndSpotIds) {
  EXPECT_EQ(result_rows[3].info.id, 4u);
  EXPECT_STREQ(result_rows[3].info.title, "- 震动");
  EXPECT_EQ(result_rows[4].info.id, 5u);
  EXPECT_STREQ(result_rows[4].info.title, "- 背光");
  // One start function serves both rows: vibration and backlight are tested together but have
  // separate ids and verdicts.
  EXPECT_EQ(result_rows[3].info.func, result_rows[4].info.func);
  EXPECT_EQ(result_rows[12].info.func, (test_start_fn)test_bcamera_start);
  EXPECT_EQ(result_rows[32].info.id, 41u);
  for (int id : {26, 25, 27, 51, 52, 53, 54, 41})
    EXPECT_TRUE(is_spot_test_id(id)) << id;
  for (int id : {0, 14, 15, 21, 22, 23, 63, 255})
    EXPECT_FALSE(is_spot_test_id(id)) << id;
  // Walks the whole array, so it must not contain a closing row without a function.
  for (const menu_info& row : menu_auto_test) EXPECT_NE(row.func, nullptr);
}

// The title a start function shows of itself is its first row's, so the
// result rows' own texts ("- 震动", "- 闪光灯") never stand for an item.
TEST(CaseTables, TitleOfAStartFunction) {
  struct title_case {
    test_start_fn fn;
    const char* title;
  };
  // The title is found by function and not by id, as the two calibrations, which share id 54,
  // show. A null function gives an empty string rather than a null pointer, which EXPECT_STREQ
  // would tell apart.
  const title_case cases[] = {
      {PCBA_auto_all_test, "- PCBA自动测试"},
      {phone_shutdown, "< 恢复出厂设置"},
      {test_vb_bl_start, "- 震动和背光"},
      {test_bcamera_start, "- 后置摄像头"},
      {test_emmc_start, "- EMMC"},
      {test_soundtrigger_start, "- 语音唤醒"},
      {test_fingersor_start, "- 指纹传感器"},
      {cali_prosensor_start, "- 距离传感器手动校准"},
      {cali_auto_prosensor_start, "- 距离传感器自动校准"},
      {test_version_show, "- 软件版本信息"},
      {test_gps_pretest, "- GPS定位"},
      {nullptr, ""},
  };
  for (const title_case& c : cases)
    EXPECT_STREQ(case_title_of(c.fn), c.title) << c.title;
}

}  // namespace
