// The LCD colour test and the key test, driven through the key device.
#include <gtest/gtest.h>

#include "common/key_queue.h"
#include "common/ui_geometry.h"
#include "item_phone.h"
#include "ui_fixture.h"

namespace {

using LcdTest = ItemTest;

TEST_F(LcdTest, ShowsTheFiveColoursInOrderThenTakesTheVerdict) {
  struct answer_case {
    const char* what;
    int key, result, stored;
  };
  const answer_case cases[] = {
      {"volume-down passes", KEY_CODE_VOLUMEDOWN, 1, 1},
      {"power fails", KEY_CODE_POWER, 2, 2},
      {"back decides nothing and stores nothing", KEY_CODE_BACK, 0, 0},
  };
  for (const answer_case& c : cases) {
    result_store_reset();
    size_t before = flips();
    auto item = start(test_lcd_start);
    EXPECT_TRUE(await_key_wait()) << c.what;
    std::vector<uint32_t> firsts = memory_backend_first_pixels(&phone.display);
    std::vector<uint32_t> colours(firsts.begin() + before, firsts.end());
    // The colours, then the question screen and its buttons (title bar).
    const std::vector<uint32_t> want = {0xffffff, 0x000000, 0xff0000, 0x00ff00,
                                        0x0000ff, 0x3e0a33, 0x3e0a33};
    EXPECT_EQ(colours, want) << c.what;
    EXPECT_EQ(shown(10, ITEM_PHONE_HEIGHT - 10), 0x00ff00u) << c.what;
    EXPECT_EQ(shown(ITEM_PHONE_WIDTH - 10, ITEM_PHONE_HEIGHT - 10), 0xff0000u)
        << c.what;
    press(c.key);
    EXPECT_EQ(finish(item), c.result) << c.what;
    EXPECT_EQ(phone_verdict(0), c.stored) << c.what;
  }
}

class KeyTest : public ItemTest {
 protected:
  // Pixels of text row `row` (from 2) whose colour is `rgb`.
  int row_pixels_of(int row, uint32_t rgb) {
    int y1 = ui_geo.title_height + ui_geo.text_height * (row - 2);
    int n = 0;
    for (int y = y1; y < y1 + ui_geo.text_height; y++)
      for (int x = 0; x < ITEM_PHONE_WIDTH / 2; x++)
        if (shown(x, y) == rgb) n++;
    return n;
  }
};

TEST_F(KeyTest, EveryConfiguredKeyOncePasses) {
  auto item = start(test_key_start);
  EXPECT_TRUE(await_key_wait());
  for (int row = 4; row < 8; row++)
    EXPECT_GT(row_pixels_of(row, 0xff0000), 0) << "row " << row << " red";
  // Power twice and a key that is not configured: one key done.
  press(KEY_CODE_POWER);
  EXPECT_TRUE(await_key_wait());
  press(KEY_CODE_POWER);
  EXPECT_TRUE(await_key_wait());
  press(KEY_CODE_UP);
  EXPECT_TRUE(await_key_wait());
  EXPECT_GT(row_pixels_of(4, 0x00ff00), 0) << "Power green";
  EXPECT_EQ(row_pixels_of(5, 0x00ff00), 0) << "VolumeDown still red";
  for (int key : {KEY_CODE_VOLUMEDOWN, KEY_CODE_VOLUMEUP}) {
    press(key);
    EXPECT_TRUE(await_key_wait());
  }
  press(KEY_CODE_BACK);
  EXPECT_EQ(finish(item), 1);
  EXPECT_EQ(phone_verdict(3), 1);
  // Four keys on rows 4-7, a blank row, the verdict on row 9.
  EXPECT_GT(row_pixels_of(9, 0x00ff00), 0);
  EXPECT_EQ(row_pixels_of(8, 0x00ff00), 0);
}

TEST_F(KeyTest, AKeyWaitWithoutAKeyFails) {
  auto item = start(test_key_start);
  EXPECT_TRUE(await_key_wait());
  press(KEY_CODE_VOLUMEUP);
  // The next wait gets no key: a 20 s slice (scaled) ends the test.
  EXPECT_EQ(finish(item), 2);
  EXPECT_EQ(phone_verdict(3), 2);
  EXPECT_GT(row_pixels_of(9, 0xff0000), 0) << "the red verdict on row 9";
  EXPECT_GT(row_pixels_of(6, 0x00ff00), 0) << "VolumeUp was pressed";
}

TEST_F(KeyTest, NoConfiguredKeyPassesAtOnceWithTheVerdictOnRowSix) {
  use_config("");
  size_t before = flips();
  auto item = start(test_key_start);
  EXPECT_EQ(finish(item), 1);
  EXPECT_EQ(phone_verdict(3), 1);
  EXPECT_EQ(seen_waits, watch.now()) << "no key was waited for";
  EXPECT_EQ(flips(), before + 2);  // the empty list, then the verdict
  EXPECT_GT(row_pixels_of(6, 0x00ff00), 0);
}

TEST_F(KeyTest, OneKeyGetsItsVerdictAfterOneBlankRow) {
  use_config("key\tPower\t116\n");
  // A verdict key a worker left queued is not a press of Power.
  key_queue_push(KEY_CODE_POWER);
  auto item = start(test_key_start);
  EXPECT_TRUE(await_key_wait()) << "the left-over 116 did not count";
  press(KEY_CODE_POWER);
  EXPECT_EQ(finish(item), 1);
  EXPECT_GT(row_pixels_of(6, 0x00ff00), 0);
  EXPECT_EQ(row_pixels_of(5, 0x00ff00), 0);
}

}  // namespace
