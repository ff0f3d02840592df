// The built-in bitmap font: a table generated at build time (little-endian
// header of glyph count, narrow cell width and height, wide cell width and
// height; the code point of each glyph; a run-length pixel stream ended by
// a 0 byte) and its decoded coverage bitmaps.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// The first glyphs (the printable ASCII characters) have narrow cells.
constexpr int kBrimNarrowGlyphs = 95;

struct brim_font {
  int count;
  int narrow_count;
  int narrow_w, narrow_h, wide_w, wide_h;
  std::vector<uint32_t> code_points;  // glyph order
  std::vector<uint8_t> pixels;        // every glyph's cell, one after another
};

// The table built into the program.
const uint8_t* brim_font_table(void);
size_t brim_font_table_size(void);

// Decodes a table of `size` bytes: glyphs below `narrow_count` take narrow
// cells, the rest wide ones; runs flow across glyph boundaries. Returns 0,
// or -1 for a table that is cut short, whose stream lacks its terminator
// or covers a different number of pixels than its cells hold.
int brim_font_decode(const uint8_t* table, size_t size, int narrow_count,
                     brim_font* out);

// Cell width, height and coverage bytes of glyph `index`.
int brim_glyph_width(const brim_font* font, int index);
int brim_glyph_height(const brim_font* font, int index);
const uint8_t* brim_glyph_bitmap(const brim_font* font, int index);

// The glyph of code point `cp` by a linear search; 0 (the space) when the
// font has none.
int brim_glyph_index(const brim_font* font, uint32_t cp);
