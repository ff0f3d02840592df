// The automatic series with stub items, pretests and radio calls: which rows
// run in which order and result store, the pretests' page, the abort, the
// re-test of failed rows and the result file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "auto_series.h"
#include "common/button_wait.h"
#include "common/key_queue.h"
#include "config_file.h"
#include "item_phone.h"
#include "result_store.h"
#include "text_record.h"

namespace {

using strings = std::vector<std::string>;

struct stub_log {
  std::mutex mutex;
  strings calls;
  // The last verdict of a list stays and repeats: {2, 1} gives 2, then 1 for every later call.
  std::map<int, std::vector<int>> script;  // verdicts per id, in call order
};
stub_log g_stubs;

void note(const std::string& call) {
  std::lock_guard<std::mutex> lock(g_stubs.mutex);
  g_stubs.calls.push_back(call);
}

// An id without a script passes. The lookup creates an empty list for it, which is harmless, since
// empty means 1 here.
int next_verdict(int id) {
  std::lock_guard<std::mutex> lock(g_stubs.mutex);
  std::vector<int>& s = g_stubs.script[id];
  if (s.empty()) return 1;
  int v = s.front();
  if (s.size() > 1) s.erase(s.begin());
  return v;
}

// The menu table holds functions without arguments, so the id is built in at compile time. The
// note also records pcba_phone, which shows the mode the series had set when it ran the row.
template <int ID>
int stub_start(void) {
  note("run " + std::to_string(ID) + " pcba=" + std::to_string(pcba_phone));
  int v = next_verdict(ID);
  // Only pass and fail are saved. A 0 or a stop key leaves the stored result alone, so the file
  // shows what the series itself did with the row.
  if (v == 1 || v == 2) save_result(ID, (uint8_t)v);
  return v;
}

template <int ID>
int stub_pretest(void) {
  note("pre " + std::to_string(ID));
  // Pretests take their verdicts from 100 + ID, so one id can fail its pretest and still pass its
  // full test: script(115, {2}) fails only the SIM pretest.
  int v = next_verdict(100 + ID);
  save_result(ID, (uint8_t)v);
  return v;
}

// The radio stubs only leave a note, so the tests can tell whether the series started and closed
// each radio.
int gps_open_stub(void) {
  note("gps open");
  return 0;
}
int gps_close_stub(void) {
  note("gps close");
  return 0;
}
void bt_scan_stub(void) {
  note("bt scan");
}
int wifi_scan_stub(void) {
  note("wifi scan");
  return 0;
}
int wifi_close_stub(void) {
  note("wifi close");
  return 0;
}

// The series follows the order of this table, not that of the ids. The rows of the pretest ids are
// needed as well, because a re-test runs them as full tests.
const menu_info kSource[] = {
    {0, "- 屏幕", stub_start<0>},           {1, "- 触摸屏", stub_start<1>},
    {14, "- 存储卡", stub_start<14>},       {5, "- 震动和背光", stub_start<5>},
    {15, "- SIM卡", stub_start<15>},        {21, "- 蓝牙", stub_start<21>},
    {22, "- WIFI无线网络", stub_start<22>}, {23, "- GPS定位", stub_start<23>},
    {3, "- 按键", stub_start<3>},
};
// WIFI comes before Bluetooth here, unlike in the table above. The expected calls and the rows of
// the page follow this order.
const menu_info kPretests[] = {
    {14, "- 存储卡", stub_pretest<14>},       {15, "- SIM卡", stub_pretest<15>},
    {22, "- WIFI无线网络", stub_pretest<22>}, {21, "- 蓝牙", stub_pretest<21>},
    {23, "- GPS定位", stub_pretest<23>},
};
const series_calls kStubCalls = {
    kSource,         (int)(sizeof(kSource) / sizeof(kSource[0])),
    kPretests,       (int)(sizeof(kPretests) / sizeof(kPretests[0])),
    gps_open_stub,   gps_close_stub,
    bt_scan_stub,    wifi_scan_stub,
    wifi_close_stub,
};

// Only the ids in `ids` supported.
void support_only(const std::set<int>& ids) {
  std::string text;
  // Every id from 0 to 63 gets an explicit 1 or 0, so a later call also switches off what an
  // earlier one had switched on.
  for (int id = 0; id < 64; id++)
    text += std::to_string(id) + "\t" + (ids.count(id) ? "1" : "0") + "\t\n";
  ASSERT_EQ(parse_config_text(text.c_str(), text.size()), 0);
}

// Contains 4, which has no row in the source table and so never shows up among the calls.
const std::set<int> kAll = {0, 1, 3, 4, 5, 14, 15, 21, 22, 23};

class SeriesTest : public ItemTest {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    {
      std::lock_guard<std::mutex> lock(g_stubs.mutex);
      g_stubs.calls.clear();
      g_stubs.script.clear();
    }
    support_only(kAll);
    phone.root.mkdirs("/productinfo");
    // Old files are removed and new ones created before each test, so every result starts as
    // untested. The second argument, 1 or 0, goes with the PCBA or the phone file.
    unlink(phone.root.host(PCBA_RESULT_FILE).c_str());
    unlink(phone.root.host(PHONE_RESULT_FILE).c_str());
    ASSERT_EQ(result_file_create(PCBA_RESULT_FILE, 1), 0);
    ASSERT_EQ(result_file_create(PHONE_RESULT_FILE, 0), 0);
    // From here the series uses the stubs; this must happen before a test starts one.
    series_use_calls(&kStubCalls);
  }
  void TearDown() override {
    auto_series_reset();
    ItemTest::TearDown();
  }
  // Replaces the whole list for the id, so a test that loops can start each round with fresh
  // verdicts.
  void script(int id, std::vector<int> verdicts) {
    std::lock_guard<std::mutex> lock(g_stubs.mutex);
    g_stubs.script[id] = verdicts;
  }
  // The calls made on the series' own thread, in order (the start threads'
  // calls left out), and whether each start-thread call was made.
  strings series_calls_made() {
    std::lock_guard<std::mutex> lock(g_stubs.mutex);
    strings out;
    for (const std::string& c : g_stubs.calls)
      if (c != "gps open" && c != "bt scan" && c != "wifi scan")
        out.push_back(c);
    return out;
  }
  bool called(const std::string& call) {
    std::lock_guard<std::mutex> lock(g_stubs.mutex);
    return std::find(g_stubs.calls.begin(), g_stubs.calls.end(), call) !=
           g_stubs.calls.end();
  }
  // Runs a series, answering its closing question with `key` (0: it must
  // end without asking).
  int run(test_start_fn series, int key) {
    // With key 0 nothing is pressed, so a series that did ask its closing question would not be
    // answered.
    auto item = start(series);
    if (key != 0) {
      EXPECT_TRUE(await_key_wait());
      press(key);
    }
    return finish(item);
  }
  int file_result(const char* path, int id) {
    // A result is the last byte of its four-byte entry, byte 63 for id 15. A file of the wrong
    // size gives -1, which equals no verdict, and the cast keeps a byte of 0xff from turning into
    // that -1.
    std::string bytes = phone.root.read(path);
    return bytes.size() == RESULT_FILE_SIZE ? (uint8_t)bytes[4 * id + 3] : -1;
  }
};

const strings kPretestsAndClose = {"pre 14", "pre 15",    "pre 22",    "pre 21",
                                   "pre 23", "gps close", "wifi close"};

strings join(strings a, const strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(SeriesTest, PcbaRunsItsRowsThenThePretests) {
  // Row 3 fails and everything without a script passes, so the file must show both kinds of
  // result.
  script(3, {2});
  script(115, {2});  // the SIM pretest fails
  // Created before the series runs, so that it catches the texts of the pretests' page.
  TextRecord rec;
  EXPECT_EQ(run(PCBA_auto_all_test, KEY_CODE_POWER), 0);
  // Row 0 (the display) is never in the PCBA series; pretest ids only
  // through their pretests.
  EXPECT_EQ(series_calls_made(),
            join({"run 1 pcba=1", "run 5 pcba=1", "run 3 pcba=1"},
                 kPretestsAndClose));
  EXPECT_TRUE(called("gps open"));
  EXPECT_TRUE(called("bt scan"));
  EXPECT_TRUE(called("wifi scan"));
  EXPECT_EQ(file_result(PCBA_RESULT_FILE, 1), 1);
  EXPECT_EQ(file_result(PCBA_RESULT_FILE, 3), 2);
  EXPECT_EQ(file_result(PCBA_RESULT_FILE, 15), 2);
  EXPECT_EQ(file_result(PCBA_RESULT_FILE, 22), 1);
  // The phone file keeps its 0: a PCBA series writes to its own file only.
  EXPECT_EQ(file_result(PHONE_RESULT_FILE, 1), 0);
  const strings page = {" 存储卡: 成功", " SIM卡: 失败", " WIFI无线网络: 成功",
                        " 蓝牙: 成功", " GPS定位: 成功"};
  strings shown;
  // The five pretests fill rows 3 to 7, one each in table order, so the failed SIM pretest is on
  // row 4, in red.
  for (const shown_text& t : rec.texts())
    if (t.row >= 3 && t.row < 3 + 5) shown.push_back(t.text);
  EXPECT_EQ(shown, page);
  EXPECT_EQ(rec.at_row(4).color, UI_COLOR_RED);
  EXPECT_EQ(rec.at_row(3).color, UI_COLOR_GREEN);
}

TEST_F(SeriesTest, WholePhoneRunsRowZeroAndJudgesRowFiveBySupportOfFive) {
  struct support_case {
    const char* what;
    std::set<int> ids;
    strings rows;
  };
  // The row with id 5 runs only when 5 itself is supported; support of 4 does not bring it in. No
  // pretest id is supported in either case, so only the GPS close follows the rows.
  const support_case cases[] = {
      {"5 supported, 4 not", {0, 5}, {"run 0 pcba=0", "run 5 pcba=0"}},
      {"4 supported, 5 not", {0, 4}, {"run 0 pcba=0"}},
  };
  for (const support_case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> lock(g_stubs.mutex);
      g_stubs.calls.clear();
    }
    support_only(c.ids);
    EXPECT_EQ(run(auto_all_test, KEY_CODE_POWER), 0);
    EXPECT_EQ(series_calls_made(), join(c.rows, {"gps close"}));
    EXPECT_EQ(file_result(PHONE_RESULT_FILE, 0), 1);
  }
}

TEST_F(SeriesTest, StopKeysEndTheSeriesWithItsFileAndNoRadioOn) {
  // The stop comes from row 5, so row 3 and all pretests must be missing, while both radios are
  // still closed. The series ends without its closing question, hence key 0.
  for (int stop : {BUTTON_MIDDLE, BUTTON_VOLUP}) {
    SCOPED_TRACE(stop);
    {
      std::lock_guard<std::mutex> lock(g_stubs.mutex);
      g_stubs.calls.clear();
    }
    // Set again in each round, because the previous one left its own stop key in the script of 5.
    script(1, {2});
    script(5, {stop});
    EXPECT_EQ(run(PCBA_auto_all_test, 0), 0);
    EXPECT_EQ(series_calls_made(), (strings{"run 1 pcba=1", "run 5 pcba=1",
                                            "gps close", "wifi close"}));
    // The verdict given before the stop must already be in the file.
    EXPECT_EQ(file_result(PCBA_RESULT_FILE, 1), 2);
  }
}

TEST_F(SeriesTest, RetestRunsOnlyFailedRowsPretestIdsAsFullTests) {
  // Fails in the series and passes in the re-test, so the file must end with the later result.
  script(1, {2, 1});
  script(5, {0});    // not decided: stays untested
  script(115, {2});  // the SIM pretest fails
  // The next-page key on the closing question is what asks for the re-test.
  EXPECT_EQ(run(PCBA_auto_all_test, KEY_VIR_NEXT_PAGE), 0);
  EXPECT_EQ(series_calls_made(),
            join(join({"run 1 pcba=1", "run 5 pcba=1", "run 3 pcba=1"},
                      kPretestsAndClose),
                 {"run 1 pcba=1", "run 15 pcba=1"}));
  EXPECT_EQ(file_result(PCBA_RESULT_FILE, 1), 1);
  // The failed pretest brings back id 15 as a full test, whose own script is empty and therefore
  // passes, and this replaces the fail in the file.
  EXPECT_EQ(file_result(PCBA_RESULT_FILE, 15), 1);
  EXPECT_EQ(file_result(PCBA_RESULT_FILE, 5), 0);
}

TEST_F(SeriesTest, RetestStopsOnAStopKey) {
  // Row 1 fails at first, then returns the stop value 4 when it is re-tested.
  script(1, {2, 4});
  script(3, {2});
  EXPECT_EQ(run(PCBA_auto_all_test, KEY_VIR_NEXT_PAGE), 0);
  strings calls = series_calls_made();
  EXPECT_EQ(calls.back(), "run 1 pcba=1");
  // Row 3 failed too and would be next, but it ran only once, in the series itself.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "run 3 pcba=1"), 1);
}

TEST_F(SeriesTest, EmptyConfigurationStillWritesTheFile) {
  support_only({});
  unlink(phone.root.host(PCBA_RESULT_FILE).c_str());
  ASSERT_EQ(result_file_create(PCBA_RESULT_FILE, 1), 0);
  EXPECT_EQ(run(PCBA_auto_all_test, KEY_CODE_BACK), 0);
  // The GPS close is called even though nothing was opened, while the WIFI close is left out.
  EXPECT_EQ(series_calls_made(), strings{"gps close"});
  EXPECT_FALSE(called("gps open"));
  EXPECT_FALSE(called("bt scan"));
  EXPECT_EQ(phone.root.read(PCBA_RESULT_FILE).size(), (size_t)RESULT_FILE_SIZE);
}

// Needs no fixture: building the list runs no item and touches no file.
TEST(SeriesListTest, SupportedRowsInTableOrder) {
  support_only({1, 3, 23});
  menu_info list[SERIES_LIST_ROWS];
  EXPECT_EQ(series_build_list(&kStubCalls, 1, list), 3);
  EXPECT_EQ(list[0].id, 1u);
  // Id 23 comes before 3 because the source table has it first.
  EXPECT_EQ(list[1].id, 23u);
  EXPECT_EQ(list[2].id, 3u);
  // The entry after the last row has no function, which marks the end of the list.
  EXPECT_EQ(list[3].func, nullptr);
  EXPECT_EQ(series_build_list(&kStubCalls, 0, list), 3);
}

}  // namespace
