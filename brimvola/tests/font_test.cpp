// The built-in font table's structure and the run-length decoder.
#include <gtest/gtest.h>
#include <iconv.h>
#include <string.h>

#include <vector>

#include "bitmap_font.h"

namespace {

uint32_t u32_at(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}

void put_u32(std::vector<uint8_t>* t, uint32_t v) {
  for (int i = 0; i < 4; i++) t->push_back((uint8_t)(v >> (8 * i)));
}

// A table of `cps` glyphs with the given cells and run bytes.
std::vector<uint8_t> table(const std::vector<uint32_t>& cps, int nw, int nh,
                           int ww, int wh, const std::vector<uint8_t>& runs) {
  std::vector<uint8_t> t;
  put_u32(&t, (uint32_t)cps.size());
  put_u32(&t, nw);
  put_u32(&t, nh);
  put_u32(&t, ww);
  put_u32(&t, wh);
  for (uint32_t c : cps) put_u32(&t, c);
  t.insert(t.end(), runs.begin(), runs.end());
  return t;
}

TEST(BuiltinFont, HeaderOrderAndStream) {
  const uint8_t* t = brim_font_table();
  size_t size = brim_font_table_size();
  ASSERT_GT(size, 20u + 4 * 7540);
  EXPECT_EQ(u32_at(t), 7540u);
  EXPECT_EQ(u32_at(t + 4), 24u);
  EXPECT_EQ(u32_at(t + 8), 47u);
  EXPECT_EQ(u32_at(t + 12), 37u);
  EXPECT_EQ(u32_at(t + 16), 47u);

  const uint8_t* cps = t + 20;
  for (uint32_t i = 0; i < 95; i++) EXPECT_EQ(u32_at(cps + 4 * i), 0x20 + i);
  EXPECT_EQ(u32_at(cps + 4 * 95), 0x3000u);

  // Glyph 95 + k is the k-th assigned GB2312 code, rows and cells in order.
  iconv_t cd = iconv_open("UTF-32LE", "EUC-CN");
  ASSERT_NE(cd, (iconv_t)-1);
  uint32_t k = 0;
  for (int row = 0xA1; row <= 0xF7; row++) {
    for (int cell = 0xA1; cell <= 0xFE; cell++) {
      char in[2] = {(char)row, (char)cell};
      char out[8];
      char *ip = in, *op = out;
      size_t il = 2, ol = sizeof out;
      if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || ol != 4) continue;
      ASSERT_LT(k, 7445u);
      ASSERT_EQ(u32_at(cps + 4 * (95 + k)), u32_at((const uint8_t*)out))
          << "GB2312 " << std::hex << row << cell;
      k++;
    }
  }
  iconv_close(cd);
  EXPECT_EQ(k, 7445u);

  // Runs: no zero length inside, 0 only as the last byte, exact pixel total.
  uint64_t pixels = 0;
  const uint8_t* stream = cps + 4 * 7540;
  size_t stream_size = size - (size_t)(stream - t);
  ASSERT_GT(stream_size, 0u);
  EXPECT_EQ(stream[stream_size - 1], 0);
  for (size_t i = 0; i + 1 < stream_size; i++) {
    ASSERT_NE(stream[i] & 0x7F, 0) << "byte " << i;
    pixels += stream[i] & 0x7F;
  }
  EXPECT_EQ(pixels, 13054015u);

  brim_font font;
  ASSERT_EQ(brim_font_decode(t, size, kBrimNarrowGlyphs, &font), 0);
  EXPECT_EQ(font.pixels.size(), 13054015u);
  EXPECT_EQ(brim_glyph_width(&font, 94), 24);
  EXPECT_EQ(brim_glyph_width(&font, 95), 37);
  EXPECT_EQ(brim_glyph_index(&font, 'A'), 'A' - 0x20);
  EXPECT_EQ(brim_glyph_index(&font, 0x3000), 95);
  EXPECT_EQ(brim_glyph_index(&font, 0x1F600), 0);  // emoji: the space
  // Every glyph is found at its own index (no code point twice).
  for (int i = 0; i < 7540; i += 37)
    EXPECT_EQ(brim_glyph_index(&font, font.code_points[i]), i);
}

// Two narrow 3 x 2 glyphs and one wide 4 x 2: runs cross glyph boundaries.
TEST(FontDecode, RunsFlowAcrossCells) {
  // pixels: narrow 0 = 1 1 1 0 0 0, narrow 1 = 0 0 1 1 1 1, wide = 1 x 2, 0 x 6
  std::vector<uint8_t> t =
      table({'a', 'b', 0x4E00}, 3, 2, 4, 2, {0x83, 0x05, 0x86, 0x06, 0});
  // 0x86 covers narrow 1's last four and the wide glyph's first two.
  brim_font f;
  ASSERT_EQ(brim_font_decode(t.data(), t.size(), 2, &f), 0);
  ASSERT_EQ(f.pixels.size(), 6u + 6u + 8u);
  const std::vector<uint8_t> g0 = {255, 255, 255, 0, 0, 0};
  const std::vector<uint8_t> g1 = {0, 0, 255, 255, 255, 255};
  const std::vector<uint8_t> g2 = {255, 255, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(brim_glyph_bitmap(&f, 0),
                                 brim_glyph_bitmap(&f, 0) + 6),
            g0);
  EXPECT_EQ(std::vector<uint8_t>(brim_glyph_bitmap(&f, 1),
                                 brim_glyph_bitmap(&f, 1) + 6),
            g1);
  EXPECT_EQ(std::vector<uint8_t>(brim_glyph_bitmap(&f, 2),
                                 brim_glyph_bitmap(&f, 2) + 8),
            g2);
  EXPECT_EQ(brim_glyph_width(&f, 1), 3);
  EXPECT_EQ(brim_glyph_width(&f, 2), 4);
  EXPECT_EQ(brim_glyph_index(&f, 0x4E00), 2);
  EXPECT_EQ(brim_glyph_index(&f, 'z'), 0);
}

TEST(FontDecode, RejectsBrokenTables) {
  struct Case {
    const char* what;
    std::vector<uint8_t> runs;
    size_t cut;  // bytes cut off the end
  } cases[] = {
      {"stream too long", {0x7F, 0}, 0},
      {"stream too short", {0x85, 0}, 0},
      {"no terminator", {0x86}, 0},
      {"header cut", {0x86, 0}, 14},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> t = table({'a'}, 3, 2, 4, 2, c.runs);
    t.resize(t.size() - c.cut);
    brim_font f;
    EXPECT_EQ(brim_font_decode(t.data(), t.size(), 1, &f), -1) << c.what;
  }
}

}  // namespace
