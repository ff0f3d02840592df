// The text UI on a memory display: geometry, menu screens checked by region
// and colour, the point walk of ui_draw_line_mid and text wrapping.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <utility>
#include <vector>

#include "case_tables.h"
#include "common/text_ui.h"
#include "config_file.h"
#include "menu_ui.h"
#include "result_store.h"
#include "ui_fixture.h"

namespace {

const uint32_t kTitleBar = 0x3e0a33;    // (62, 10, 51)
const uint32_t kBackground = 0x21101c;  // (33, 16, 28)
const uint32_t kHighlight = 0xc98fb6;   // (201, 143, 182)
const uint32_t kGreen = 0x00ff00, kBlue = 0x0000ff, kRed = 0xff0000,
               kWhite = 0xffffff;

TEST(UiGeometry, FromTheSurfaceSize) {
  struct geo_case {
    int w, h;
    int font, row, item, title, bw, bh, items, rows;
  };
  const geo_case cases[] = {
      {720, 1280, 36, 46, 79, 118, 180, 144, 12, 22},
      {1280, 720, 36, 46, 79, 118, 180, 144, 5, 9},
      {480, 854, 24, 31, 52, 79, 120, 96, 13, 21},
      {1080, 2160, 54, 70, 118, 178, 270, 216, 14, 25},
      {20, 20, 1, 1, 2, 3, 5, 4, 6, 13},
      {0, 0, 1, 1, 2, 3, 0, 0, 1, 1},
  };
  for (const geo_case& c : cases) {
    ui_geometry_set(c.w, c.h);
    EXPECT_EQ(ui_geo.font_size, c.font) << c.w << "x" << c.h;
    EXPECT_EQ(ui_geo.text_height, c.row) << c.w << "x" << c.h;
    EXPECT_EQ(ui_geo.item_height, c.item) << c.w << "x" << c.h;
    EXPECT_EQ(ui_geo.title_height, c.title) << c.w << "x" << c.h;
    EXPECT_EQ(ui_geo.button_width, c.bw) << c.w << "x" << c.h;
    EXPECT_EQ(ui_geo.button_height, c.bh) << c.w << "x" << c.h;
    EXPECT_EQ(max_items, c.items) << c.w << "x" << c.h;
    EXPECT_EQ(max_rows, c.rows) << c.w << "x" << c.h;
  }
}

class MenuScreen : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    config_reset();
    for (int i = 0; i < 64; i++)
      g_config.case_support_table[i] = {(uint8_t)i, 1};
    config_supported_item();
  }
  // Glyph pixels in menu row d (from 0): anything not background/highlight.
  int row_pixels(int d, bool (*match)(uint32_t)) {
    int y = ui_geo.title_height + d * ui_geo.item_height;
    // Skip the white line under the last row (y + 2 .. y + 4).
    return count_shown(0, y + 5, 720, y + ui_geo.item_height - 2, match);
  }
};

bool is_text_colour(uint32_t p) {
  return red_of(p) > 150 && green_of(p) > 150 && blue_of(p) > 150;
}
bool is_greenish(uint32_t p) {
  return green_of(p) > 150 && red_of(p) < 100 && blue_of(p) < 100;
}
bool is_reddish(uint32_t p) {
  return red_of(p) > 150 && green_of(p) < 100 && blue_of(p) < 100;
}

TEST_F(MenuScreen, RootMenu) {
  menu m = {};
  set_menu(&m, ROOT_MENU);
  draw_menu(&m);
  ASSERT_EQ(display_.flips, 1);
  int title = ui_geo.title_height, item = ui_geo.item_height;
  // Title bar over rows 0..title-1, background below the rows.
  EXPECT_EQ(shown(719, 0), kTitleBar);
  EXPECT_EQ(shown(719, title - 1), kTitleBar);
  EXPECT_EQ(shown(719, 1100), kBackground);
  // The highlight bar on row 0, none on row 1.
  EXPECT_EQ(shown(719, title + 1), kHighlight);
  EXPECT_EQ(shown(719, title + item + 2), kBackground);
  // Row texts are drawn (Chinese glyphs in the text colour).
  for (int d = 0; d < 11; d++)
    EXPECT_GT(row_pixels(d, is_text_colour), 50) << "row " << d;
  // The white line under the last row.
  EXPECT_EQ(shown(719, title + 11 * item + 3), kWhite);
  // One page: no page indicator, no buttons (no "返回" on the root).
  EXPECT_EQ(count_shown(560, 0, 720, title, is_text_colour), 0);
  EXPECT_EQ(shown(3, 1277), kBackground);
  EXPECT_EQ(shown(360, 1277), kBackground);
  EXPECT_EQ(shown(716, 1277), kBackground);
}

TEST_F(MenuScreen, SubMenuWithPages) {
  menu m = {};
  set_menu(&m, ROOT_MENU);
  set_menu(&m, PHONE_TEST_MENU);  // 30 rows: 3 pages of 12
  ASSERT_EQ(m.pages, 3);
  menu_change(&m, HIGHLIGHT_DOWN);
  draw_menu(&m);
  int title = ui_geo.title_height, item = ui_geo.item_height,
      bh = ui_geo.button_height;
  EXPECT_EQ(shown(719, title + 1), kBackground);
  EXPECT_EQ(shown(719, title + item + 1), kHighlight);
  // The page indicator "1/3页" in the title bar's right end.
  EXPECT_GT(count_shown(560, 0, 720, title, is_text_colour), 20);
  // Middle blue "下一页" and right red "返回", no left button.
  EXPECT_EQ(shown(360 - 85, 1280 - bh + 2), kBlue);
  EXPECT_EQ(shown(720 - 3, 1280 - bh + 2), kRed);
  EXPECT_EQ(shown(3, 1280 - bh + 2), kBackground);
  EXPECT_GT(count_shown(270, 1280 - bh, 450, 1280,
                        [](uint32_t p) { return p == kWhite; }),
            20);

  // The last page holds rows 24..29 only.
  menu_change(&m, NEXT_PAGE);
  menu_change(&m, NEXT_PAGE);
  draw_menu(&m);
  EXPECT_EQ(m.first, 24);
  EXPECT_GT(row_pixels(5, is_text_colour), 50);
  EXPECT_EQ(row_pixels(6, is_text_colour), 0);
}

TEST_F(MenuScreen, ResultRowsAreColouredByVerdict) {
  result_store_reset();
  g_result_store.phone_result[4 * 0 + 3] = 1;  // 屏幕: 成功
  g_result_store.phone_result[4 * 1 + 3] = 2;  // 触摸屏: 失败
  updata_test_result(PHONE_RESULT_MENU, false);
  menu m = {};
  set_menu(&m, PHONE_RESULT_MENU);
  m.highlight = 5;  // keep the bar off the rows looked at
  draw_menu(&m);
  EXPECT_GT(row_pixels(0, is_greenish), 50);
  EXPECT_EQ(row_pixels(0, is_reddish), 0);
  EXPECT_GT(row_pixels(1, is_reddish), 50);
  EXPECT_EQ(row_pixels(1, is_greenish), 0);
  EXPECT_EQ(row_pixels(2, is_greenish) + row_pixels(2, is_reddish), 0);
  EXPECT_GT(row_pixels(2, is_text_colour), 50);
}

TEST_F(MenuScreen, ButtonsAndPassDisabled) {
  int bw = ui_geo.button_width, bh = ui_geo.button_height;
  ui_fill_locked();
  ui_show_button("成功", "下一页", "失败");
  gr_flip();
  EXPECT_EQ(shown(2, 1280 - bh + 2), kGreen);
  EXPECT_EQ(shown(bw - 2, 1279), kGreen);
  EXPECT_EQ(shown(bw + 2, 1279), kBackground);
  EXPECT_EQ(shown((720 - bw) / 2 + 2, 1279), kBlue);
  EXPECT_EQ(shown(720 - bw + 2, 1279), kRed);

  // A disabled pass clears the left box that an earlier frame showed.
  pass_disabled = 1;
  ui_show_button(nullptr, nullptr, "失败");
  gr_flip();
  pass_disabled = 0;
  EXPECT_EQ(shown(2, 1280 - bh + 2), kBackground);
  EXPECT_EQ(shown(720 - bw + 2, 1279), kRed);
}

// The pixels ui_draw_line_mid draws on a black surface.
std::set<std::pair<int, int>> line_points(int x1, int y1, int x2, int y2) {
  GRSurface* s = gr_draw_get();
  memset(s->data, 0, (size_t)s->row_bytes * s->height);
  gr_color(255, 255, 255, 255);
  ui_draw_line_mid(x1, y1, x2, y2);
  std::set<std::pair<int, int>> points;
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++)
      if (surface_rgb(s, x, y) == 0xffffff) points.insert({x, y});
  return points;
}

TEST_F(UiTest, LineMidPointWalk) {
  using P = std::set<std::pair<int, int>>;
  struct line_case {
    const char* what;
    int x1, y1, x2, y2;
    P points;
  };
  const line_case cases[] = {
      {"horizontal: the start point is not drawn",
       10,
       10,
       15,
       10,
       {{11, 10}, {12, 10}, {13, 10}, {14, 10}, {15, 10}}},
      {"reversed horizontal: from the end, stopping short of the start",
       15,
       10,
       10,
       10,
       {{11, 10}, {12, 10}, {13, 10}, {14, 10}}},
      {"vertical", 10, 10, 10, 14, {{10, 11}, {10, 12}, {10, 13}, {10, 14}}},
      {"reversed vertical", 10, 14, 10, 10, {{10, 11}, {10, 12}, {10, 13}}},
      {"diagonal", 0, 0, 3, 3, {{1, 1}, {2, 2}, {3, 3}}},
      {"anti-diagonal", 0, 3, 3, 0, {{1, 2}, {2, 1}, {3, 0}}},
      {"reversed diagonal", 3, 3, 0, 0, {{1, 1}, {2, 2}}},
      {"shallow slope", 0, 0, 4, 2, {{1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {"negative offsets truncate toward zero",
       0,
       5,
       4,
       4,
       {{1, 5}, {2, 5}, {3, 5}, {4, 4}}},
      {"steep and reversed", 2, 4, 0, 0, {{0, 1}, {1, 2}, {1, 3}}},
      {"equal ends", 5, 5, 5, 5, {}},
  };
  for (const line_case& c : cases)
    EXPECT_EQ(line_points(c.x1, c.y1, c.x2, c.y2), c.points) << c.what;
}

TEST_F(UiTest, ShowTextWrapsAndNeverLoops) {
  struct text_case {
    const char* what;
    int row, col;
    const char* text;
    int next;
  };
  const text_case cases[] = {
      {"one row", 2, 0, "测试", 3},
      {"null text", 4, 0, nullptr, 4},
      {"wraps onto the next row", 2, 0,
       "这是一行很长的文字它放不下所以会换到下一行去显示出来", 4},
      {"no glyph fits from this column", 2, 20, "测试", 3},
      {"the rest wraps to the same column", 5, 19, "测试", 7},
  };
  for (const text_case& c : cases) {
    ui_set_color(UI_COLOR_TEXT);
    EXPECT_EQ(ui_show_text(c.row, c.col, c.text), c.next) << c.what;
  }
  // Wrapping stops at the last text row.
  std::string endless(255, 'W');
  EXPECT_LE(ui_show_text(2, 0, endless.c_str()), max_rows + 2);
}

TEST_F(UiTest, TitleAndPageIndicator) {
  ui_fill_locked();
  ui_show_title("- 整机单项测试");
  ui_show_page(2, 3);
  gr_flip();
  int title = ui_geo.title_height;
  EXPECT_EQ(shown(719, 0), kTitleBar);
  EXPECT_GT(count_shown(0, 0, 400, title, is_text_colour), 100);
  EXPECT_GT(count_shown(600, 0, 720, title, is_text_colour), 20);
  // The title leaves the font size and render mode as they were.
  EXPECT_EQ(freetype_getsize(), ui_geo.font_size);
  EXPECT_EQ(get_render_mode(), 0);

  // Ten pages or more show no indicator.
  ui_fill_locked();
  ui_show_title("");
  ui_show_page(1, 10);
  gr_flip();
  EXPECT_EQ(count_shown(400, 0, 720, title, is_text_colour), 0);
}

}  // namespace

namespace {

// Without any display (gr_init found none) the UI keeps working: the
// geometry is that of a default screen and drawing touches no surface.
TEST(HeadlessUi, DrawingWithoutASurfaceIsHarmless) {
  gr_testing_reset();
  ASSERT_EQ(gr_draw_get(), nullptr);
  ui_geometry_set(720, 1280);
  menu m = {};
  set_menu(&m, ROOT_MENU);
  draw_menu(&m);
  ui_fill_locked();
  ui_fill_screen(1, 2, 3);
  ui_show_title("- 手机信息");
  ui_show_page(1, 2);
  ui_clear_rows(2, 3);
  ui_draw_line_mid(0, 0, 10, 10);
  ui_show_button("成功", "下一页", "失败");
  EXPECT_GE(ui_show_text(2, 0, "测试"), 2);
  gr_flip();
  EXPECT_EQ(gr_draw_get(), nullptr);
}

}  // namespace
