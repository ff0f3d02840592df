// The radio items on an in-memory display: a scratch phone, waits scaled
// down, results read back from the result store.
#pragma once

#include "common/text_ui.h"
#include "platform/wait_time.h"
#include "result_store.h"
#include "ui_fixture.h"

class RadioItemTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    result_store_reset();
    pcba_phone = 1;
    phone_time_set_scale(0.1);
  }
  void TearDown() override {
    phone_time_set_scale(0);
    UiTest::TearDown();
  }

  // The stored result of case `id` in the PCBA array (0 not tested).
  static int stored(int id) {
    pthread_mutex_lock(&g_result_store.mutex);
    int r = g_result_store.pcba_result[4 * id + 3];
    pthread_mutex_unlock(&g_result_store.mutex);
    return r;
  }

  // Pixels of text row `row` (from 2) for which `match` holds.
  template <typename F>
  int row_pixels(int row, F match) const {
    int y = ui_geo.title_height + ui_geo.text_height * (row - 2);
    return count_shown(0, y, ui_geo.width, y + ui_geo.text_height, match);
  }
};

// A `T` with the changes `edit` makes: a fake's script in a row of a table.
template <typename T, typename F>
T scripted(F edit) {
  T value;
  edit(value);
  return value;
}

inline bool is_white(uint32_t rgb) {
  return rgb == 0xffffff;
}
inline bool is_green(uint32_t rgb) {
  return red_of(rgb) < 80 && green_of(rgb) > 200 && blue_of(rgb) < 80;
}
inline bool is_red(uint32_t rgb) {
  return red_of(rgb) > 200 && green_of(rgb) < 80 && blue_of(rgb) < 80;
}
