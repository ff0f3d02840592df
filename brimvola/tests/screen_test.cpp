// The text-grid screen on a memory display: grid, palette, text placement
// and clipping, wrapping, screen pieces, lines and flips.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics_testing.h"
#include "memory_backend.h"
#include "not_built.h"
#include "screen.h"

namespace {

// Tests draw through the real graphics code onto mem and then read pixels back. The graphics state
// is global, so start() resets it before attaching a new display, and TearDown() detaches it while
// mem still exists.
class ScreenTest : public ::testing::Test {
 protected:
  void start(int w, int h, int buffers = 2) {
    gr_testing_reset();
    memory_backend_setup(&mem, w, h, 0, buffers);
    ASSERT_EQ(brim::gr_init_backend(&mem.base), 0);
  }
  void TearDown() override { gr_testing_reset(); }
  // Clears the draw surface to black.
  void clear() {
    gr_color(0, 0, 0, 255);
    gr_fill(0, 0, gr_fb_width(), gr_fb_height());
  }
  // Reads the surface being drawn, not the one shown, as 0xRRGGBB; no flip is needed before
  // checking.
  uint32_t at(int x, int y) { return surface_rgb(gr_draw_get(), x, y); }
  // Returns a copy, so a frame can be kept and compared after later drawing. It spans row_bytes,
  // which includes any padding at the row ends.
  std::vector<uint8_t> frame() {
    GRSurface* s = gr_draw_get();
    return std::vector<uint8_t>(s->data,
                                s->data + (size_t)s->height * s->row_bytes);
  }
  // The bounding rows of pixels that are not black, or {-1, -1}.
  std::pair<int, int> ink_rows() {
    int first = -1, last = -1;
    for (int y = 0; y < gr_fb_height(); y++)
      for (int x = 0; x < gr_fb_width(); x++)
        if (at(x, y) != 0) {
          // The first inked row is kept and the last is overwritten by later ones, so both ends
          // are inclusive. One lit pixel settles a row.
          if (first < 0) first = y;
          last = y;
          break;
        }
    return {first, last};
  }
  // Clearing first makes two results equal exactly when the texts leave the same pixels. y is the
  // baseline, the row just below the glyph cells.
  std::vector<uint8_t> drawn(int x, int y, const char* text) {
    clear();
    gr_color(255, 255, 255, 255);
    brim::gr_text(x, y, text);
    return frame();
  }
  memory_backend mem;
};

TEST_F(ScreenTest, GridSizesAreCapped) {
  struct {
    int w, h, rows, cols;
  } cases[] = {{1080, 1920, 48, 60}, {1440, 2560, 48, 63}, {360, 700, 20, 20}};
  // A column is 18 pixels wide: 1080 / 18 = 60 and 360 / 18 = 20, while 1440 / 18 = 80 is cut to
  // 63. Both tall displays stop at 48 rows.
  for (const auto& c : cases) {
    gr_testing_reset();
    // The UI starts once per process unless this state is reset; without it the second size would
    // still report the first one's grid.
    brim::screen_testing_reset();
    memory_backend_setup(&mem, c.w, c.h, 0, 2);
    brim::screen_testing_backend(&mem.base);
    test_result_init();
    test_result_init();  // the UI starts once
    EXPECT_EQ(mem.inits, 1);
    EXPECT_EQ(brim::ui_rows(), c.rows) << c.w << "x" << c.h;
    EXPECT_EQ(brim::ui_cols(), c.cols) << c.w << "x" << c.h;
    brim::screen_testing_backend(nullptr);
  }
}

TEST_F(ScreenTest, Palette) {
  start(64, 64);
  const uint32_t expected[] = {0xFFFFFF, 0x000000, 0xFF0000, 0x0000FF,
                               0x00FF00, 0x21101C, 0xFFFFFF, 0x3E1E33,
                               0xEBD6E4, 0x000000};
  for (int i = 0; i < 10; i++) {
    brim::ui_set_color(i);
    // The right and bottom edges are exclusive, so this fills just pixel (0, 0), overwriting the
    // previous colour.
    gr_fill(0, 0, 1, 1);
    EXPECT_EQ(at(0, 0), expected[i]) << "index " << i;
  }
}

TEST_F(ScreenTest, TextSubstitutionsAndAdvance) {
  start(400, 120);
  // The leading space moves A to x = 24, the narrow glyph width. The literals below are split
  // before A because A is a hex digit and would otherwise be read as part of the escape.
  auto a_at_24 = drawn(0, 100, " A");
  EXPECT_EQ(drawn(0, 100,
                  "\xF0\x9F\x98\x80"
                  "A"),
            a_at_24);                               // emoji: a space
  EXPECT_EQ(drawn(0, 100, "\x01\x1F A"), a_at_24);  // controls skipped
  EXPECT_EQ(drawn(0, 100,
                  "\xE3\x80\x80"
                  "A"),
            drawn(37, 100, "A"));                             // U+3000 is wide
  // 0xC3 needs a continuation byte and '(' is not one, so drawing stops there and BCD never
  // appears.
  EXPECT_EQ(drawn(0, 100, "A\xC3(BCD"), drawn(0, 100, "A"));  // malformed ends
  auto empty = drawn(0, 100, "");
  clear();
  EXPECT_EQ(empty, frame());
  // Guards the comparisons above: A does leave ink, so they did not match merely because both
  // frames were blank.
  EXPECT_NE(drawn(0, 100, "A"), empty);
}

TEST_F(ScreenTest, InkStaysBetweenTopAndBaseline) {
  start(400, 200);
  drawn(10, 120, "Agjy|\xE6\xB5\x8B\xE8\xAF\x95");  // "测试"
  auto rows = ink_rows();
  // A first row of -1 would mean that nothing was drawn. With the baseline at 120 and cells 47
  // rows high, ink may lie in rows 73 to 119, descenders included.
  ASSERT_GE(rows.first, 0);
  EXPECT_GE(rows.first, 120 - 47);
  EXPECT_LE(rows.second, 119);
}

TEST_F(ScreenTest, TextIsClippedToTheSurface) {
  start(100, 80);
  // 4 narrow glyphs fit in 100 columns; the fifth is left out, not cut.
  auto four = drawn(0, 60, "WWWW");
  // Four glyphs take 4 x 24 = 96 columns; a fifth would end at 120.
  EXPECT_EQ(drawn(0, 60, "WWWWWWWWWW"), four);
  // Above the top, below the bottom, left of the surface: nothing.
  clear();
  auto black = frame();
  // A cell that does not fit is dropped whole. Baseline 30 would put its top at -17, and baseline
  // 90 its last row at 89 on an 80-row surface.
  EXPECT_EQ(drawn(0, 30, "W"), black);
  EXPECT_EQ(drawn(0, 90, "W"), black);
  EXPECT_EQ(drawn(-5, 60, "W"), black);
  // A wide glyph too wide for what is left of the row.
  EXPECT_EQ(drawn(70, 60, "\xE6\xB5\x8B"), black);
}

TEST_F(ScreenTest, WrappingByCharacterCount) {
  // 1080 pixels give 60 columns. Pure ASCII fills 60 characters a line, but text with wide
  // characters gets 60 - 10 = 50, counting narrow and wide alike, so "a" plus 50 CJK is 51
  // characters and wraps.
  start(1080, 400);
  std::string cjk1 = "\xE6\xB5\x8B";
  auto rep = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
  };
  struct {
    const char* what;
    std::string text;
    int rows;
  } cases[] = {
      {"60 ASCII", std::string(60, 'a'), 1},
      {"61 ASCII", std::string(61, 'a'), 2},
      {"120 ASCII", std::string(120, 'a'), 2},
      {"30 CJK", rep(cjk1, 30), 1},
      {"50 CJK", rep(cjk1, 50), 1},
      {"51 CJK", rep(cjk1, 51), 2},
      {"mixed: 50 characters a line", "a" + rep(cjk1, 50), 2},
      {"mixed 100", rep("a" + cjk1, 50), 2},
      {"empty", "", 0},
  };
  // ui_show_text() returns the row after the text, so starting at row 3 gives 3 plus the lines
  // used; empty text uses none.
  for (const auto& c : cases)
    EXPECT_EQ(brim::ui_show_text(3, 0, c.text.c_str()), 3 + c.rows) << c.what;
}

TEST_F(ScreenTest, NarrowSurfacesWrapOneCharacterALine) {
  start(100, 400);  // 5 columns: 5 - 10 would be no character a line
  EXPECT_EQ(brim::ui_show_text(1, 0, "\xE6\xB5\x8B\xE8\xAF\x95"), 3);
}

TEST_F(ScreenTest, CharacterLengths) {
  struct {
    const char* text;
    int n, bytes;
  } cases[] = {
      {"abc", 2, 2},
      {"abc", 9, 3},
      {"\xE6\xB5\x8B"
       "a",
       1, 3},
      {"\xE6\xB5\x8B"
       "a",
       2, 4},
      {"\xE6\xB5", 1, 2},  // cut sequence: stops at the end
      {"\xF0\x9F\x98\x80", 1, 4},
  };
  // The result is the byte length of the first n characters, and it never runs past the
  // terminator: n = 9 on "abc" gives 3.
  for (const auto& c : cases)
    EXPECT_EQ(brim::_utf8_to_clen(c.text, c.n), c.bytes) << c.text;
}

TEST_F(ScreenTest, TitleAndButtons) {
  start(400, 300);
  clear();
  // Without a text the title band is still painted, 70 rows high.
  brim::ui_show_title(nullptr);
  EXPECT_EQ(at(0, 0), 0x3E1E33u);
  EXPECT_EQ(at(399, 69), 0x3E1E33u);
  EXPECT_EQ(at(0, 70), 0u);
  clear();
  // Each box is 108 wide and 70 high: green from column 0, red from 400 - 108 = 292, both from row
  // 300 - 70 = 230.
  brim::ui_show_button(nullptr, nullptr);
  EXPECT_EQ(at(0, 230), 0x00FF00u);
  EXPECT_EQ(at(107, 299), 0x00FF00u);
  EXPECT_EQ(at(108, 299), 0u);
  EXPECT_EQ(at(0, 229), 0u);
  EXPECT_EQ(at(292, 230), 0xFF0000u);
  EXPECT_EQ(at(399, 299), 0xFF0000u);
  EXPECT_EQ(at(291, 299), 0u);
  auto boxes = frame();
  brim::ui_show_button("PASS", "FAIL");
  EXPECT_NE(frame(), boxes);
  EXPECT_EQ(brim::ui_handle_button(nullptr, nullptr), 0);
  int flips = mem.flips;
  EXPECT_EQ(brim::ui_handle_button("PASS", nullptr), 0);
  // One missing label does not prevent the flip that shows the buttons.
  EXPECT_EQ(mem.flips, flips + 1);
}

TEST_F(ScreenTest, LinesOfSinglePixels) {
  start(64, 64);
  struct {
    const char* what;
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> pixels;
  } cases[] = {
      {"shallow", 0, 0, 4, 2, {{1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {"steep", 0, 0, 2, 4, {{0, 1}, {1, 2}, {1, 3}, {2, 4}}},
      {"reversed steep", 2, 4, 0, 0, {{0, 1}, {1, 2}, {1, 3}, {2, 4}}},
      {"reversed shallow", 4, 0, 0, 0, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {"one point", 5, 5, 5, 5, {}},
  };
  // The end with the smaller coordinate is left out whichever way the line is given, so a single
  // point draws nothing. For "shallow" y grows by half a pixel per column and is rounded down:
  // 0.5, 1, 1.5, 2 give rows 0, 1, 1, 2.
  for (const auto& c : cases) {
    clear();
    brim::ui_set_color(0);
    brim::ui_draw_line_mid(c.x1, c.y1, c.x2, c.y2);
    std::vector<std::pair<int, int>> got;
    // Scanning the whole surface also catches stray pixels; sorting both lists makes the order of
    // drawing irrelevant.
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++)
        if (at(x, y) != 0) got.push_back({x, y});
    std::sort(got.begin(), got.end(), [](auto a, auto b) {
      return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    auto want = c.pixels;
    std::sort(want.begin(), want.end(), [](auto a, auto b) {
      return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    EXPECT_EQ(got, want) << c.what;
  }
}

TEST_F(ScreenTest, FlipCopiesUnlessTouchFlag) {
  start(32, 32);
  clear();
  brim::ui_set_color(2);
  gr_fill(0, 0, 1, 1);
  GRSurface* before = gr_draw_get();
  brim::gr_flip();
  EXPECT_NE(gr_draw_get(), before);
  EXPECT_EQ(at(0, 0), 0xFF0000u);  // the new page starts as the frame shown

  // With the flag set, two flips end on the same draw surface, and the shown frame holds the
  // earlier red pixel as well as the green and blue ones drawn before each flip.
  gr_tp_flag(1);
  before = gr_draw_get();
  brim::ui_set_color(4);
  gr_fill(1, 0, 2, 1);
  brim::gr_flip();
  brim::ui_set_color(3);
  gr_fill(2, 0, 3, 1);
  brim::gr_flip();
  EXPECT_EQ(gr_draw_get(), before);
  EXPECT_EQ(memory_backend_presented_rgb(&mem, 0, 0), 0xFF0000u);
  EXPECT_EQ(memory_backend_presented_rgb(&mem, 1, 0), 0x00FF00u);
  EXPECT_EQ(memory_backend_presented_rgb(&mem, 2, 0), 0x0000FFu);
  gr_tp_flag(0);
}

}  // namespace
