/*
 * Expands a run-length coded table into one coverage byte per pixel and serves glyphs out of that
 * array. A decode must succeed first; then a code point is looked up to get an index, which the
 * size and bitmap calls take. Cell positions are not stored but computed from narrow_count and the
 * cell sizes, so those fields must stay as decoded.
 */
#include "bitmap_font.h"

#include <string.h>

namespace {

uint32_t read_u32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}

// With 95 narrow cells of 8x16 and wide cells of 16x16, index 96 starts at 95 * 128 + 1 * 256 =
// 12416. An index equal to the glyph count gives the size of all the cells.
size_t glyph_offset(const brim_font* f, int index) {
  size_t narrow = (size_t)f->narrow_w * f->narrow_h;
  size_t wide = (size_t)f->wide_w * f->wide_h;
  if (index < f->narrow_count) return (size_t)index * narrow;
  return (size_t)f->narrow_count * narrow +
         (size_t)(index - f->narrow_count) * wide;
}

}  // namespace

int brim_font_decode(const uint8_t* table, size_t size, int narrow_count,
                     brim_font* out) {
  const size_t header = 20;
  if (size < header) return -1;
  uint32_t count = read_u32(table);
  uint32_t dims[4];
  for (int i = 0; i < 4; i++) dims[i] = read_u32(table + 4 + 4 * i);
  for (uint32_t d : dims)
    if (d == 0 || d > 1024) return -1;
  // Dividing the space left avoids the overflow that count * 4 could have.
  if (count > (size - header) / 4) return -1;
  // From here on a failure leaves `out` partly filled.
  out->count = (int)count;
  out->narrow_count = narrow_count < (int)count ? narrow_count : (int)count;
  out->narrow_w = (int)dims[0];
  out->narrow_h = (int)dims[1];
  out->wide_w = (int)dims[2];
  out->wide_h = (int)dims[3];
  out->code_points.resize(count);
  for (uint32_t i = 0; i < count; i++)
    out->code_points[i] = read_u32(table + header + 4 * i);
  size_t total = glyph_offset(out, out->count);
  out->pixels.assign(total, 0);

  // The cells lie one after another in glyph order, so the stream's running
  // pixel index is also the index into the decoded pixels.
  size_t p = 0;
  for (size_t i = header + 4 * (size_t)count; i < size; i++) {
    uint8_t run = table[i];
    if (run == 0) return p == total ? 0 : -1;
    // The low seven bits are the length and the top bit is the colour: 0x83 sets three pixels,
    // 0x03 skips three that are already 0.
    size_t length = run & 0x7F;
    // p never exceeds total, so the subtraction cannot wrap.
    if (length > total - p) return -1;
    if (run & 0x80) memset(out->pixels.data() + p, 0xFF, length);
    p += length;
  }
  return -1;  // no terminator
}

int brim_glyph_width(const brim_font* font, int index) {
  return index < font->narrow_count ? font->narrow_w : font->wide_w;
}

int brim_glyph_height(const brim_font* font, int index) {
  return index < font->narrow_count ? font->narrow_h : font->wide_h;
}

const uint8_t* brim_glyph_bitmap(const brim_font* font, int index) {
  return font->pixels.data() + glyph_offset(font, index);
}

int brim_glyph_index(const brim_font* font, uint32_t cp) {
  for (int i = 0; i < font->count; i++)
    if (font->code_points[i] == cp) return i;
  return 0;
}
