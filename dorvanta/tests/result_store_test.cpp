// The result store: which verdicts land where, the verdict byte, and the two
// 256-byte files checked byte for byte against hand-made fixtures.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "case_tables.h"
#include "config_file.h"
#include "menu_record.h"
#include "result_store.h"
#include "scratch_root.h"

namespace {

// A 256-byte file image with record i = {kind, i, supported[i], result[i]}.
std::string image(uint8_t kind,
                  const std::vector<std::pair<int, int>>& supported_results,
                  uint8_t verdict = 0) {
  std::string bytes(RESULT_FILE_SIZE, '\0');
  for (int i = 0; i < RESULT_RECORDS; i++) {
    bytes[4 * i] = (char)kind;
    bytes[4 * i + 1] = (char)i;
  }
  // Each pair is an id and supported * 10 + result. For example {3, 12} sets byte 14 to 1
  // (supported) and byte 15 to 2 (failed), while {8, 20} stores flag 2 with result 0.
  for (auto [id, sr] : supported_results) {
    bytes[4 * id + 2] = (char)(sr / 10);
    bytes[4 * id + 3] = (char)(sr % 10);
  }
  // Set after the records, so the verdict wins over a record whose result byte has the same
  // offset.
  bytes[RESULT_VERDICT_BYTE] = (char)verdict;
  return bytes;
}

std::string array_bytes(const uint8_t* a) {
  return std::string((const char*)a, RESULT_FILE_SIZE);
}

// The table is reset first, so an id left out of the list does not keep support from an earlier
// call.
void support_ids(const std::vector<int>& ids) {
  config_reset();
  for (int id : ids) g_config.case_support_table[id] = {(uint8_t)id, 1};
}

class ResultStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is global and outlives the fixture, so results from the test before would
    // otherwise leak into this one.
    result_store_reset();
    root_.mkdirs("/productinfo");
  }
  ScratchRoot root_;
};

TEST_F(ResultStore, SaveResultStoresOnlyPassAndFail) {
  struct save_case {
    const char* what;
    uint8_t selector, id, r;
    int phone_byte, pcba_byte;  // result byte of record id afterwards
  };
  // Selector 0 is the whole-phone side, 1 the PCBA side. Mirroring goes one way: id 26 saved with
  // selector 0 sets byte 4 * 26 + 3 = 107 in both arrays, but id 54 saved with selector 1 changes
  // the PCBA array alone.
  const save_case cases[] = {
      {"pass on the whole-phone side", 0, 3, 1, 1, 0},
      {"fail on the PCBA side", 1, 3, 2, 0, 2},
      {"0 changes nothing", 0, 3, 0, 0, 0},
      {"3 changes nothing", 1, 3, 3, 0, 0},
      {"255 changes nothing", 0, 3, 255, 0, 0},
      {"spot verdict from the whole-phone side lands in both", 0, 26, 1, 1, 1},
      {"spot verdict from the PCBA side", 1, 54, 2, 0, 2},
      {"every spot id is mirrored", 0, 41, 2, 2, 2},
  };
  for (const save_case& c : cases) {
    // The reset also sets pcba_phone to 0, so the row's selector has to be assigned after it.
    result_store_reset();
    pcba_phone = c.selector;
    save_result(c.id, c.r);
    EXPECT_EQ(g_result_store.phone_result[4 * c.id + 3], c.phone_byte)
        << c.what;
    EXPECT_EQ(g_result_store.pcba_result[4 * c.id + 3], c.pcba_byte) << c.what;
  }
}

TEST_F(ResultStore, ResetClearsBothArraysAndTheSelector) {
  save_result(26, 2);  // a spot id from the whole-phone side: both arrays
  pcba_phone = 1;
  result_store_reset();
  EXPECT_EQ(pcba_phone, 0);
  EXPECT_EQ(array_bytes(g_result_store.phone_result),
            std::string(RESULT_FILE_SIZE, '\0'));
  EXPECT_EQ(array_bytes(g_result_store.pcba_result),
            std::string(RESULT_FILE_SIZE, '\0'));
}

TEST_F(ResultStore, SaveResultNeverReachesTheVerdictByteOrBeyond) {
  // Id 64 would put its result at 4 * 64 + 3 = 259, past the 256-byte array, and 255 at 1023. The
  // selector is 0 after SetUp, so the whole-phone array is the one at risk.
  for (uint8_t id : {63, 64, 200, 255}) {
    save_result(id, 2);
    EXPECT_EQ(g_result_store.phone_result[RESULT_VERDICT_BYTE], 0) << (int)id;
  }
  EXPECT_EQ(array_bytes(g_result_store.phone_result),
            std::string(RESULT_FILE_SIZE, '\0'));
}

TEST_F(ResultStore, VerdictRule) {
  // {id, supported * 10 + result}
  struct verdict_case {
    const char* what;
    std::vector<std::pair<int, int>> records;
    uint8_t before, after;
  };
  // A failure among the counted records gives 2, wherever it stands. Without one, an untested
  // record leaves the old verdict as it was, and otherwise the verdict is 1. In {0, 10}, {3, 12}
  // the untested record 0 does not end the scan, so the failure in record 3 turns the old 1 into
  // 2.
  const verdict_case cases[] = {
      {"all supported passed", {{0, 11}, {3, 11}, {62, 11}}, 0, 1},
      {"a failure before later passes", {{0, 11}, {3, 12}, {62, 11}}, 0, 2},
      {"a failure after untested ones", {{0, 10}, {3, 12}}, 1, 2},
      {"untested and none failed keeps 0", {{0, 11}, {3, 10}}, 0, 0},
      {"untested and none failed keeps a stale 2", {{0, 11}, {3, 10}}, 2, 2},
      {"no supported record", {}, 2, 1},
      {"unsupported failures do not count", {{0, 2}, {3, 11}}, 0, 1},
      {"flag 2 does not count", {{0, 22}, {3, 11}}, 0, 1},
      {"spot ids do not count", {{26, 12}, {54, 10}, {3, 11}}, 0, 1},
      {"record 63 is not scanned", {{63, 12}, {3, 11}}, 0, 1},
  };
  for (const verdict_case& c : cases) {
    std::string bytes = image(0, c.records, c.before);
    result_compute_verdict((uint8_t*)&bytes[0]);
    EXPECT_EQ((uint8_t)bytes[RESULT_VERDICT_BYTE], c.after) << c.what;
  }
}

TEST_F(ResultStore, VerdictReadsTheIdByteNotThePosition) {
  // Record 3 claims id 26 (a spot id): it does not count.
  std::string bytes = image(0, {{3, 12}, {5, 11}});
  // Byte 13 is the id byte of record 3. Judged by position, its failure would give verdict 2;
  // judged by the id 26 it is skipped, and the pass in record 5 gives 1.
  bytes[4 * 3 + 1] = 26;
  result_compute_verdict((uint8_t*)&bytes[0]);
  EXPECT_EQ(bytes[RESULT_VERDICT_BYTE], 1);
}

TEST_F(ResultStore, InitialFilesMatchFixtures) {
  support_ids({0, 1, 3, 54});
  // support_ids() can set only flag 1, so flag 2 is entered by hand. It must reach both files
  // unchanged, not reduced to 1.
  g_config.case_support_table[8] = {8, 2};
  ASSERT_EQ(result_file_create(PCBA_RESULT_FILE, 1), 0);
  ASSERT_EQ(result_file_create(PHONE_RESULT_FILE, 0), 0);
  // The PCBA file never counts the display test.
  EXPECT_EQ(root_.read(PCBA_RESULT_FILE),
            image(1, {{1, 10}, {3, 10}, {8, 20}, {54, 10}}));
  EXPECT_EQ(root_.read(PHONE_RESULT_FILE),
            image(0, {{0, 10}, {1, 10}, {3, 10}, {8, 20}, {54, 10}}));
  struct stat st;
  ASSERT_EQ(stat(root_.host(PCBA_RESULT_FILE).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);

  // An existing file is left alone.
  root_.write(PHONE_RESULT_FILE, "keep");
  EXPECT_EQ(result_file_create(PHONE_RESULT_FILE, 0), 0);
  EXPECT_EQ(root_.read(PHONE_RESULT_FILE), "keep");
}

TEST_F(ResultStore, WriteAndReadRoundTrip) {
  support_ids({0, 1, 3, 26});
  result_file_create(PCBA_RESULT_FILE, 1);
  result_file_create(PHONE_RESULT_FILE, 0);
  // SetUp left the arrays all zero, and saving a result does not fill in kinds, ids or flags. They
  // have to be loaded from the new files first, or the written records would lack them.
  read_bin();

  pcba_phone = 0;
  save_result(0, 1);
  save_result(1, 1);
  save_result(3, 1);
  save_result(26, 2);  // spot: both arrays, not in the verdict
  ASSERT_EQ(write_bin(PHONE_RESULT_FILE), 0);
  pcba_phone = 1;
  // Id 1 now has a pass in one array and a failure in the other, which would show up if the two
  // sides were mixed.
  save_result(1, 2);
  ASSERT_EQ(write_bin(PCBA_RESULT_FILE), 0);

  // The supported ids 0, 1 and 3 passed, so the verdict is 1 despite the failed spot id 26.
  EXPECT_EQ(root_.read(PHONE_RESULT_FILE),
            image(0, {{0, 11}, {1, 11}, {3, 11}, {26, 12}}, 1));
  // Id 26 carries the 2 that was saved from the whole-phone side. The failure of id 1 makes the
  // verdict 2 although id 3 is still untested.
  EXPECT_EQ(root_.read(PCBA_RESULT_FILE),
            image(1, {{1, 12}, {3, 10}, {26, 12}}, 2));

  // Clearing the arrays first means that a match afterwards can only come from the files.
  result_store_reset();
  read_bin();
  EXPECT_EQ(array_bytes(g_result_store.phone_result),
            root_.read(PHONE_RESULT_FILE));
  EXPECT_EQ(array_bytes(g_result_store.pcba_result),
            root_.read(PCBA_RESULT_FILE));
}

TEST_F(ResultStore, MissingOrWrongSizedFilesLeaveTheArrays) {
  struct read_case {
    const char* what;
    int phone_size, pcba_size;  // -1: no file
    bool phone_taken, pcba_taken;
  };
  // The whole-phone file is read first, and a failure there ends the read, so a good PCBA file is
  // then not taken. A failure in the PCBA file does not undo the whole-phone array already read.
  const read_case cases[] = {
      {"both files missing", -1, -1, false, false},
      {"short whole-phone file stops before the PCBA file", 100, 256, false,
       false},
      {"missing whole-phone file stops before the PCBA file", -1, 256, false,
       false},
      {"short PCBA file", 256, 100, true, false},
      {"missing PCBA file", 256, -1, true, false},
      {"longer files: the first 256 bytes", 300, 257, true, true},
      {"empty files", 0, 0, false, false},
  };
  for (const read_case& c : cases) {
    unlink(root_.host(PHONE_RESULT_FILE).c_str());
    unlink(root_.host(PCBA_RESULT_FILE).c_str());
    if (c.phone_size >= 0)
      root_.write(PHONE_RESULT_FILE, std::string(c.phone_size, '\x07'));
    if (c.pcba_size >= 0)
      root_.write(PCBA_RESULT_FILE, std::string(c.pcba_size, '\x09'));
    // Four different fill bytes tell the outcomes apart: 0x55 and 0x66 mean the array was left
    // alone, 0x07 and 0x09 that its file was taken. A partly copied file would match neither.
    memset(g_result_store.phone_result, 0x55,
           sizeof(g_result_store.phone_result));
    memset(g_result_store.pcba_result, 0x66,
           sizeof(g_result_store.pcba_result));
    read_bin();
    EXPECT_EQ(array_bytes(g_result_store.phone_result),
              std::string(256, c.phone_taken ? '\x07' : '\x55'))
        << c.what;
    EXPECT_EQ(array_bytes(g_result_store.pcba_result),
              std::string(256, c.pcba_taken ? '\x09' : '\x66'))
        << c.what;
    // The trylock succeeds only if read_bin() released the mutex on this path, early failures
    // included. The unlock below gives it back, or the next row would find it held.
    EXPECT_EQ(pthread_mutex_trylock(&g_result_store.mutex), 0)
        << c.what << ": mutex left held";
    pthread_mutex_unlock(&g_result_store.mutex);
  }
}

TEST_F(ResultStore, WriteToAMissingFileFailsAndKeepsAccumulating) {
  pcba_phone = 0;
  save_result(3, 1);
  // write_bin() does not create a missing file. The results stay in memory after the failure, and
  // later saves add to them.
  EXPECT_EQ(write_bin(PHONE_RESULT_FILE), -1);
  EXPECT_EQ(root_.read(PHONE_RESULT_FILE), "");
  save_result(4, 2);
  EXPECT_EQ(g_result_store.phone_result[4 * 3 + 3], 1);
  EXPECT_EQ(g_result_store.phone_result[4 * 4 + 3], 2);
  EXPECT_EQ(pthread_mutex_trylock(&g_result_store.mutex), 0);
  pthread_mutex_unlock(&g_result_store.mutex);
}

std::vector<std::string> titles_of(const menu_info* list) {
  std::vector<std::string> v;
  // A list ends at its first entry without a func, or at MENU_LIST_MAX when full. The index is
  // tested first so that a full list is not read past its end.
  for (int i = 0; i < MENU_LIST_MAX && list[i].func != nullptr; i++)
    v.push_back(list[i].title);
  return v;
}

TEST_F(ResultStore, ResultPagesShowEachSupportedCase) {
  support_ids({0, 4, 5, 8, 46, 41, 54});
  pcba_phone = 0;
  // Results 1, 2 and 3 have texts of their own. The 7 stored for id 8 has none and shows as 未测,
  // the same as 0.
  g_result_store.phone_result[4 * 0 + 3] = 1;
  g_result_store.phone_result[4 * 4 + 3] = 2;
  g_result_store.phone_result[4 * 5 + 3] = 3;
  g_result_store.phone_result[4 * 8 + 3] = 7;
  g_result_store.phone_result[4 * 54 + 3] = 1;
  // Id 0 passed in one array and failed in the other, so the text of the 屏幕 row reveals which
  // array a page reads.
  g_result_store.pcba_result[4 * 0 + 3] = 2;

  updata_test_result(PHONE_RESULT_MENU, false);
  EXPECT_EQ(
      titles_of(g_menu_lists.phone_result_list),
      (std::vector<std::string>{"- 屏幕:成功", "- 震动:失败", "- 背光:不支持",
                                "- 闪光灯:未测", "- 语音唤醒:未测"}));
  EXPECT_EQ(g_menu_lists.phone_result_list[3].func,
            (test_start_fn)test_bcamera_start);

  // Page 15 stops before row 31 (语音唤醒) and reads the array pcba_phone
  // picks.
  pcba_phone = 1;
  updata_test_result(PCBA_RESULT_MENU, false);
  EXPECT_EQ(titles_of(g_menu_lists.pcba_result_list),
            (std::vector<std::string>{"- 屏幕:失败", "- 震动:未测",
                                      "- 背光:未测", "- 闪光灯:未测"}));

  pcba_phone = 0;
  updata_test_result(SUGGEST_RESULT_MENU, false);
  // Three rows come from the two supported spot ids: both calibration rows show the single result
  // stored for id 54.
  EXPECT_EQ(titles_of(g_menu_lists.suggest_result_list),
            (std::vector<std::string>{"- 指纹传感器:未测",
                                      "- 距离传感器手动校准:成功",
                                      "- 距离传感器自动校准:成功"}));

  // The page's list is what set_menu shows.
  menu m = {};
  set_menu(&m, SUGGEST_RESULT_MENU);
  EXPECT_EQ(m.items, 3);
}

TEST_F(ResultStore, ResultPageRewriteWritesBothFiles) {
  support_ids({3});
  result_file_create(PCBA_RESULT_FILE, 1);
  result_file_create(PHONE_RESULT_FILE, 0);
  read_bin();
  pcba_phone = 1;
  save_result(3, 1);
  // With true the page also writes the files, and both of them, not just the one of the page
  // shown.
  updata_test_result(PCBA_RESULT_MENU, true);
  // The selector must still be 1 afterwards, since save_result() picks its array by it.
  EXPECT_EQ(pcba_phone, 1);
  EXPECT_EQ(root_.read(PCBA_RESULT_FILE), image(1, {{3, 11}}, 1));
  // The pass went to the PCBA array alone, so here id 3 is still untested and the verdict keeps
  // its initial 0.
  EXPECT_EQ(root_.read(PHONE_RESULT_FILE), image(0, {{3, 10}}, 0));
}

// The reading step on bytes: only a whole record set is taken.
TEST(ResultFileTake, OnlyAllTwoHundredFiftySixBytesAreTaken) {
  // One byte more than a record set, so that the length 257 below still lies inside the buffer.
  uint8_t bytes[RESULT_FILE_SIZE + 1];
  memset(bytes, 0x42, sizeof(bytes));
  // The length -1 is what a failed read() returns. The 7 in out[0] shows that a refused input
  // leaves the output untouched.
  for (ssize_t len : {(ssize_t)-1, (ssize_t)0, (ssize_t)255, (ssize_t)257}) {
    uint8_t out[RESULT_FILE_SIZE] = {7};
    EXPECT_EQ(result_file_take(bytes, len, out), -1) << len;
    EXPECT_EQ(out[0], 7) << len;
  }
  uint8_t out[RESULT_FILE_SIZE] = {7};
  EXPECT_EQ(result_file_take(bytes, RESULT_FILE_SIZE, out), 0);
  EXPECT_EQ(memcmp(out, bytes, RESULT_FILE_SIZE), 0);
}

}  // namespace
