// Text through the run-time loaded FreeType and the system CJK font, checked
// by pixel regions (glyph shapes change with FreeType versions).
#include "font_root.h"
#include "graphics.h"
#include "graphics_testing.h"
#include "memory_backend.h"
#include "temp_phone_root.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <string.h>
#include <future>

namespace {

// Three UTF-8 bytes for U+5C4F; the tests that check where the rest of a text starts count in this
// length.
const char kScreen[] = "\xE5\xB1\x8F";  // 屏

TEST(CjkFont, FaceTwoHoldsTheChineseGlyphs) {
  FT_Library lib;
  ASSERT_EQ(0, FT_Init_FreeType(&lib));
  FT_Face face;
  // A font collection holds several faces; index 2, counted from 0, opens the third.
  ASSERT_EQ(0, FT_New_Face(lib, PHONE_TEST_CJK_FONT, 2, &face));
  EXPECT_NE(0u, FT_Get_Char_Index(face, 0x5C4F)) << "屏";
  EXPECT_NE(0u, FT_Get_Char_Index(face, 0x6D4B)) << "测";
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// Puts the font links in place before freetype_init, which needs both, then starts each test from
// a black 120 x 60 surface with red set, size 24 and mode 0.
class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(link_fonts(root));
    ASSERT_EQ(1, freetype_init());
    gr_testing_reset();
    memory_backend_setup(&mem, 120, 60, 0, 2);
    ASSERT_EQ(0, gr_init_backend(&mem.base));
    freetype_setsize(24);
    set_render_mode(0);
    gr_color(0, 0, 0, 255);
    gr_clear();
    gr_color(255, 0, 0, 255);
  }
  void TearDown() override { gr_testing_reset(); }
  // Bounds of the pixels that are not black: {min x, max x, min y, max y,
  // count}.
  std::vector<int> inked() {
    GRSurface* s = gr_draw_get();
    // With nothing drawn the limits stay as they start: both maxima are -1 and the count is 0. An
    // upper bound on max x therefore also holds for an empty surface, and only the count shows
    // that something was drawn.
    std::vector<int> b = {1 << 30, -1, 1 << 30, -1, 0};
    for (int y = 0; y < s->height; y++)
      for (int x = 0; x < s->width; x++)
        if (surface_rgb(s, x, y) != 0) {
          b[0] = std::min(b[0], x), b[1] = std::max(b[1], x);
          b[2] = std::min(b[2], y), b[3] = std::max(b[3], y);
          b[4]++;
        }
    return b;
  }
  int count_rgb(uint32_t rgb) {
    GRSurface* s = gr_draw_get();
    int n = 0;
    for (int y = 0; y < s->height; y++)
      for (int x = 0; x < s->width; x++) n += surface_rgb(s, x, y) == rgb;
    return n;
  }
  TempPhoneRoot root;
  memory_backend mem;
};

TEST_F(Text, DrawsGlyphsInTheCurrentColourAroundTheBaseline) {
  std::string text = std::string(kScreen) + "A";
  EXPECT_EQ(nullptr, gr_text(10, 40, text.c_str()));
  std::vector<int> b = inked();
  ASSERT_GT(b[4], 50);
  EXPECT_GE(b[0], 10);
  EXPECT_LE(b[1], 10 + get_string_room_size(text.c_str()));
  EXPECT_GE(b[2], 40 - 24) << "nothing above the font size";
  EXPECT_LE(b[3], 40 + 6) << "little below the baseline";
  EXPECT_GT(count_rgb(0xff0000), 0) << "full coverage writes the colour itself";
}

TEST_F(Text, BlanksAdvanceByHalfTheFontSize) {
  std::string two = std::string(kScreen) + kScreen,
              spaced = std::string(kScreen) + " " + kScreen;
  // Half of 24 is 12. It is expected in the measured width and again in the drawn ink, so
  // measuring and drawing have to agree on blanks.
  EXPECT_EQ(12, get_string_room_size(spaced.c_str()) -
                    get_string_room_size(two.c_str()));
  gr_text(0, 40, two.c_str());
  int right_two = inked()[1];
  // The surface is cleared because inked() sees all ink on it, the first draw's included.
  gr_color(0, 0, 0, 255);
  gr_clear();
  gr_color(255, 0, 0, 255);
  gr_text(0, 40, spaced.c_str());
  EXPECT_EQ(right_two + 12, inked()[1]);
  EXPECT_EQ(get_string_room_size("  "), 24) << "blanks only";
}

TEST_F(Text, ReturnsTheRestFromTheFirstGlyphThatDoesNotFit) {
  std::string text;
  for (int i = 0; i < 8; i++) text += kScreen;
  const char* rest = gr_text(0, 40, text.c_str());
  ASSERT_NE(nullptr, rest);
  // The result points into the text passed in, so the difference is a byte offset, and a multiple
  // of 3 falls between characters.
  size_t taken = (size_t)(rest - text.c_str());
  EXPECT_EQ(0u, taken % 3) << "the rest starts at a character";
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, text.size());
  int taken_width = get_string_room_size(text.substr(0, taken).c_str());
  int one = get_string_room_size(kScreen);
  EXPECT_LT(taken_width, 120);
  // Allows one glyph width of slack: the text taken must end within two glyph widths of the right
  // edge.
  EXPECT_GE(taken_width + one, 120 - one)
      << "no glyph that would fit was handed back";
  EXPECT_LT(inked()[1], 120);
}

TEST_F(Text, BlanksPastTheLineEndAreNotMeasuredAgainstTheWidth) {
  // 120 pixels at size 24: 屏 and ten blanks (12 pixels each) pass the edge.
  std::string trailing = std::string(kScreen) + std::string(10, ' ');
  // The rest begins at the second glyph, offset 3 + 10 = 13: the blanks count as taken even though
  // they run past the edge.
  std::string then_glyph = trailing + kScreen;
  struct {
    const char* name;
    const std::string* text;
    size_t rest_at;  // offset of the rest handed back; npos: none
  } cases[] = {
      {"blanks to the end of the text", &trailing, std::string::npos},
      {"a glyph after the blanks", &then_glyph, trailing.size()},
  };
  for (auto& c : cases) {
    gr_color(0, 0, 0, 255);
    gr_clear();
    gr_color(255, 0, 0, 255);
    const char* rest = gr_text(0, 40, c.text->c_str());
    if (c.rest_at == std::string::npos) {
      EXPECT_EQ(nullptr, rest) << c.name;
    } else {
      ASSERT_NE(nullptr, rest) << c.name;
      EXPECT_EQ(c.rest_at, (size_t)(rest - c.text->c_str())) << c.name;
    }
    EXPECT_GT(inked()[4], 0) << c.name << ": the first glyph is drawn";
    EXPECT_LE(inked()[1], get_string_room_size(kScreen)) << c.name;
  }
}

TEST_F(Text, NothingFittingDrawsNothingAndHandsNothingBack) {
  // From x = 110 only 10 pixels remain. Null is returned here as for text drawn in full, so it
  // does not tell a caller that anything was drawn.
  EXPECT_EQ(nullptr, gr_text(110, 40, kScreen));
  EXPECT_EQ(0, inked()[4]);
}

TEST_F(Text, MalformedTextStopsAtTheBadByte) {
  // 0x80 cannot begin a character. Drawing and measuring both stop there, so the good glyph behind
  // it is neither drawn nor counted.
  std::string text = std::string(kScreen) + "\x80" + kScreen;
  EXPECT_EQ(nullptr, gr_text(0, 40, text.c_str()));
  EXPECT_LE(inked()[1], get_string_room_size(kScreen))
      << "only the first glyph is drawn";
  EXPECT_EQ(get_string_room_size(kScreen), get_string_room_size(text.c_str()));
  // The last character lacks its third byte; the end of the string must stop the text without
  // anything being handed back.
  std::string cut = std::string(kScreen) + "\xE5\xB1";
  EXPECT_EQ(nullptr, gr_text(0, 40, cut.c_str()));
}

TEST_F(Text, BoldCoversMorePixels) {
  gr_text(0, 40, kScreen);
  int plain = inked()[4];
  gr_color(0, 0, 0, 255);
  gr_clear();
  gr_color(255, 0, 0, 255);
  set_render_mode(1);
  gr_text(0, 40, kScreen);
  set_render_mode(0);
  EXPECT_GT(inked()[4], plain);
}

TEST_F(Text, GlyphsOfThreadsDrawingAtOtherSizesKeepTheirOwnSize) {
  // Reference glyphs, rendered before the threads start. Their row counts have to differ, or a
  // glyph rendered at the other thread's size would go unnoticed.
  gr_glyph g16, g40;
  freetype_ex(0x5C4F, 16, 0, &g16);
  freetype_ex(0x5C4F, 40, 0, &g40);
  ASSERT_NE(g16.rows, g40.rows);
  auto render = [](int size, int rows) {
    int wrong = 0;
    for (int i = 0; i < 300; i++) {
      gr_glyph g;
      freetype_ex(0x5C4F, size, 0, &g);
      wrong += g.rows != rows;
      freetype_free(&g);
    }
    return wrong;
  };
  auto a = std::async(std::launch::async, render, 16, g16.rows);
  auto b = std::async(std::launch::async, render, 40, g40.rows);
  ASSERT_EQ(std::future_status::ready, a.wait_for(std::chrono::seconds(30)))
      << "watchdog";
  ASSERT_EQ(std::future_status::ready, b.wait_for(std::chrono::seconds(30)))
      << "watchdog";
  EXPECT_EQ(0, a.get());
  EXPECT_EQ(0, b.get());
  freetype_free(&g16);
  freetype_free(&g40);
}

// Text drawn from the glyph cache (first and later draws) is the same, byte
// for byte, as text rendered again for every draw.
TEST_F(Text, CachedDrawsAreTheSamePixelsAsRenderedOnes) {
  struct row {
    int size, mode;
    const char* text;
  } rows[] = {
      {24, 0, "\xE5\xB1\x8F\xE6\xB5\x8B Ag"},  // 屏测 Ag
      {24, 1, "\xE5\xB1\x8F\xE6\xB5\x8B Ag"},
      {13, 0, "\xE5\xB1\x8F\xE5\xB1\x8F\xE5\xB1\x8F"},
      {40, 0, "W\xE6\xB5\x8B"},
  };
  auto frame = [](const row& r) {
    gr_color(0, 0, 0, 255);
    gr_clear();
    gr_color(255, 200, 0, 180);
    gr_text_ex(2, 45, r.text, r.size, r.mode);
    GRSurface* s = gr_draw_get();
    // A copy, because the next frame is drawn over the same surface.
    return std::vector<unsigned char>(
        s->data, s->data + (size_t)s->height * s->row_bytes);
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.size << " px, mode " << r.mode);
    freetype_testing_cache(false);
    std::vector<unsigned char> rendered = frame(r);
    freetype_testing_cache(true);
    EXPECT_EQ(frame(r), rendered) << "the draw that fills the cache";
    EXPECT_EQ(frame(r), rendered) << "a draw from the cache";
  }
}

// Glyphs rendered straight from the glyph slot have the coverage, bearings
// and sizes FreeType gives through a glyph object.
TEST_F(Text, GlyphsAreFreetypesOwnRendering) {
  FT_Library lib;
  // A FreeType instance of the test's own, so its size settings do not touch the face that
  // freetype_ex renders with.
  ASSERT_EQ(0, FT_Init_FreeType(&lib));
  FT_Face face;
  ASSERT_EQ(0, FT_New_Face(lib, PHONE_TEST_CJK_FONT, 2, &face));
  for (unsigned code : {0x5C4Fu, 0x6D4Bu, (unsigned)'A', (unsigned)'g'}) {
    for (int size : {16, 40}) {
      SCOPED_TRACE(testing::Message() << code << " at " << size);
      // Height 0 means the same as the width.
      ASSERT_EQ(0, FT_Set_Pixel_Sizes(face, (FT_UInt)size, 0));
      ASSERT_EQ(0, FT_Load_Glyph(face, FT_Get_Char_Index(face, code),
                                 FT_LOAD_DEFAULT));
      FT_Glyph glyph;
      ASSERT_EQ(0, FT_Get_Glyph(face->glyph, &glyph));
      // The last argument destroys the outline glyph once its bitmap replaces it in the variable,
      // which leaves one glyph for FT_Done_Glyph below.
      ASSERT_EQ(0, FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, NULL, 1));
      FT_BitmapGlyph bg = (FT_BitmapGlyph)glyph;
      gr_glyph g;
      freetype_ex(code, size, 0, &g);
      EXPECT_EQ(g.top, bg->top);
      EXPECT_EQ(g.left, bg->left);
      ASSERT_EQ(g.rows, (int)bg->bitmap.rows);
      ASSERT_EQ(g.width, (int)bg->bitmap.width);
      // Rows are compared one by one because g.bitmap packs them at width bytes while FreeType's
      // start pitch bytes apart, and pitch may be larger.
      for (int r = 0; r < g.rows; r++)
        EXPECT_EQ(0, memcmp(g.bitmap + (size_t)r * g.width,
                            bg->bitmap.buffer + (size_t)r * bg->bitmap.pitch,
                            (size_t)g.width))
            << "row " << r;
      freetype_free(&g);
      FT_Done_Glyph(glyph);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// A long run over many characters and a large size never holds more than
// the cache's bound, and what is drawn after it emptied itself is right.
TEST_F(Text, TheGlyphCacheStaysBounded) {
  freetype_testing_cache(true);
  // A full 110 x 110 coverage bitmap is 12,100 bytes, so 1500 of them would need about 18 million
  // bytes against the bound of 8 << 20 = 8,388,608.
  for (unsigned code = 0x4E00; code < 0x4E00 + 1500; code++)
    EXPECT_GT(freetype_width(code, 110, 0), 0);
  EXPECT_GT(freetype_testing_cache_bytes(), 0u);
  EXPECT_LE(freetype_testing_cache_bytes(), 8u << 20);
  gr_text_ex(2, 45, kScreen, 24, 0);
  std::vector<int> cached = inked();
  freetype_testing_cache(false);
  gr_color(0, 0, 0, 255);
  gr_clear();
  gr_color(255, 0, 0, 255);
  gr_text_ex(2, 45, kScreen, 24, 0);
  // Compares the bounds and the number of inked pixels, not their colours.
  EXPECT_EQ(inked(), cached);
  freetype_testing_cache(true);
}

// Blending 200 over 10 at 128 gives (25600 + 1270) / 255 = 105. Coverage and colour alpha can
// trade places here, since 128 * 255 / 255 is 128 either way round.
TEST(TextBlend, CoverageAndColourAlpha) {
  struct {
    uint8_t alpha, coverage, old;
    uint8_t expect;
  } cases[] = {
      {255, 255, 10, 200},
      {255, 0, 10, 10},
      {255, 128, 10, (200 * 128 + 10 * 127) / 255},
      {128, 255, 10,
       (200 * 128 + 10 * 127) / 255},  // a = c * alpha / 255 = 128
      {0, 255, 10, 10},
  };
  for (auto& c : cases) {
    gr_testing_reset();
    gr_color(200, 200, 200, c.alpha);
    uint8_t px[4] = {c.old, c.old, c.old, 0x55};
    text_blend(&c.coverage, 1, px, 4, 1, 1);
    EXPECT_EQ(c.expect, px[0]) << (int)c.alpha << "/" << (int)c.coverage;
    EXPECT_EQ(0x55, px[3]);
  }
}

// Start-up paths of FreeType run once a process, so each runs in a child.
TEST(FreetypeStartUp, MissingLibraryOrFaceLeavesTextEmpty) {
  // A fresh process, not a fork that would inherit a loaded FreeType. The
  // cross build's emulator cannot execute the test again and asks for forks
  // instead; CTest runs this test alone in its process, so a fork is as
  // fresh there.
  const char* style = getenv("GTEST_DEATH_TEST_STYLE");
  // Only a style of fast from the environment is kept; unset or any other value becomes
  // threadsafe, which runs the test binary anew for the child.
  if (style == nullptr || strcmp(style, "fast") != 0)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The two failures differ: 0 without the library and -1 without the font, against the 1 that the
  // Text fixture requires.
  struct {
    const char* name;
    bool library, font;
    int result;
  } cases[] = {{"no library", false, true, 0}, {"no font", true, false, -1}};
  for (auto& c : cases) {
    // The child answers through its exit code, so all checks fold into one: the expected result,
    // no text handed back, no byte set in the first buffer, and a measured width of 0.
    EXPECT_EXIT(
        {
          TempPhoneRoot root;
          link_fonts(root, c.library, c.font);
          int r = freetype_init();
          memory_backend mem;
          memory_backend_setup(&mem, 50, 50, 0, 1);
          gr_init_backend(&mem.base);
          freetype_setsize(24);
          gr_color(255, 255, 255, 255);
          bool drew = gr_text(0, 30, kScreen) != nullptr;
          for (uint8_t v : mem.pixels[0]) drew |= v != 0;
          exit(r == c.result && !drew && get_string_room_size(kScreen) == 0
                   ? 0
                   : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

}  // namespace
