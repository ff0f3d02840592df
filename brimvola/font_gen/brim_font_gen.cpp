// Build-time tool: renders the auto-test server's built-in bitmap font.
// Glyphs 0..94 are U+0020..U+007E in 24 x 47 cells, glyphs 95.. the GB2312
// characters in code order in 37 x 47 cells, each rendered monochrome from
// a CJK font face through FreeType. The output is the little-endian header
// (count, narrow width and height, wide width and height), the code points
// and the run-length pixel stream ended by a 0 byte.
// Usage: brim_font_gen FONT_FILE FACE_INDEX OUTPUT. A missing font file
// gives box glyphs, so builds still work without the font installed.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

const int kNarrowW = 24, kNarrowH = 47, kWideW = 37, kWideH = 47;
const int kBaseline = 38;  // baseline row inside a cell
const size_t kExpectedGlyphs = 7540;

// The GB2312 characters in code order (rows 0xA1..0xF7, cells 0xA1..0xFE),
// unassigned codes skipped, as Unicode code points.
bool gb2312_code_points(std::vector<uint32_t>* out) {
  iconv_t cd = iconv_open("UTF-32LE", "EUC-CN");
  if (cd == (iconv_t)-1) {
    perror("iconv_open EUC-CN");
    return false;
  }
  for (int row = 0xA1; row <= 0xF7; row++) {
    for (int cell = 0xA1; cell <= 0xFE; cell++) {
      char in[2] = {(char)row, (char)cell};
      char outbuf[8];
      char* ip = in;
      char* op = outbuf;
      size_t il = 2, ol = sizeof outbuf;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || ol != 4) continue;
      uint32_t cp;
      memcpy(&cp, outbuf, 4);
      out->push_back(cp);
    }
  }
  iconv_close(cd);
  return true;
}

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back((uint8_t)(v >> (8 * i)));
}

// Renders `cp` into a w x h cell of 0/1 pixels; a box outline without a face.
void render(FT_Face face, uint32_t cp, int w, int h, std::vector<uint8_t>* px) {
  px->assign((size_t)w * h, 0);
  if (!face) {
    if (cp == 0x20 || cp == 0x3000) return;
    for (int y = 8; y < kBaseline; y++)
      for (int x = 2; x < w - 2; x++)
        if (y == 8 || y == kBaseline - 1 || x == 2 || x == w - 3)
          (*px)[(size_t)y * w + x] = 1;
    return;
  }
  if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return;
  FT_GlyphSlot g = face->glyph;
  const FT_Bitmap& bm = g->bitmap;
  int left = g->bitmap_left + (w - (int)(g->advance.x >> 6)) / 2;
  if (left < 0) left = 0;
  int top = kBaseline - g->bitmap_top;
  for (unsigned r = 0; r < bm.rows; r++) {
    int y = top + (int)r;
    if (y < 0 || y >= h) continue;
    for (unsigned c = 0; c < bm.width; c++) {
      int x = left + (int)c;
      if (x < 0 || x >= w) continue;
      const unsigned char* line = bm.buffer + (long)r * bm.pitch;
      bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO
                     ? (line[c >> 3] >> (7 - (c & 7))) & 1
                     : line[c] >= 128;
      if (ink) (*px)[(size_t)y * w + x] = 1;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s FONT_FILE FACE_INDEX OUTPUT\n", argv[0]);
    return 2;
  }
  std::vector<uint32_t> cps;
  for (uint32_t c = 0x20; c <= 0x7E; c++) cps.push_back(c);
  if (!gb2312_code_points(&cps)) return 1;
  if (cps.size() != kExpectedGlyphs) {
    fprintf(stderr, "brim_font_gen: %zu glyphs, expected %zu\n", cps.size(),
            kExpectedGlyphs);
    return 1;
  }

  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return 1;
  if (FT_New_Face(lib, argv[1], atol(argv[2]), &face) != 0) {
    fprintf(stderr, "brim_font_gen: no font face in %s, drawing boxes\n",
            argv[1]);
    face = nullptr;
  }

  std::vector<uint8_t> out;
  put_u32(&out, (uint32_t)cps.size());
  put_u32(&out, kNarrowW);
  put_u32(&out, kNarrowH);
  put_u32(&out, kWideW);
  put_u32(&out, kWideH);
  for (uint32_t cp : cps) put_u32(&out, cp);

  int run_value = -1, run_length = 0;
  uint64_t pixels = 0;
  auto flush = [&]() {
    if (run_length > 0)
      out.push_back((uint8_t)((run_value ? 0x80 : 0) | run_length));
    run_length = 0;
  };
  std::vector<uint8_t> px;
  for (size_t i = 0; i < cps.size(); i++) {
    bool narrow = i < 95;
    int w = narrow ? kNarrowW : kWideW, h = narrow ? kNarrowH : kWideH;
    if (face) FT_Set_Pixel_Sizes(face, 0, narrow ? 36 : 34);
    render(face, cps[i], w, h, &px);
    for (uint8_t v : px) {
      if (v != run_value || run_length == 127) {
        flush();
        run_value = v;
      }
      run_length++;
      pixels++;
    }
  }
  flush();
  out.push_back(0);
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(lib);

  const uint64_t expected =
      95ull * kNarrowW * kNarrowH + (kExpectedGlyphs - 95) * kWideW * kWideH;
  if (pixels != expected) {
    fprintf(stderr, "brim_font_gen: %llu pixels, expected %llu\n",
            (unsigned long long)pixels, (unsigned long long)expected);
    return 1;
  }
  // host-write: the build's own output file, named by the build
  FILE* f = fopen(argv[3], "wb");
  if (!f || fwrite(out.data(), 1, out.size(), f) != out.size() ||
      fclose(f) != 0) {
    perror(argv[3]);
    return 1;
  }
  return 0;
}
