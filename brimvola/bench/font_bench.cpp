// The built-in font's costs: decoding the whole table against a memset of
// its decoded size (the "ratio" counter: decode time / memset time, in one
// run), and the glyph lookup per character for ASCII, the first and last
// GB2312 characters and a character the font lacks.
#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "bitmap_font.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_DecodeFontVsMemset(benchmark::State& state) {
  brim_font probe;
  brim_font_decode(brim_font_table(), brim_font_table_size(), kBrimNarrowGlyphs,
                   &probe);
  std::vector<uint8_t> plain(probe.pixels.size());
  double decode_s = 0, memset_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    brim_font f;
    brim_font_decode(brim_font_table(), brim_font_table_size(),
                     kBrimNarrowGlyphs, &f);
    benchmark::DoNotOptimize(f.pixels.data());
    auto t1 = Clock::now();
    memset(plain.data(), 0, plain.size());
    benchmark::DoNotOptimize(plain.data());
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    decode_s += std::chrono::duration<double>(t1 - t0).count();
    memset_s += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = memset_s > 0 ? decode_s / memset_s : 0;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)plain.size());
}
BENCHMARK(BM_DecodeFontVsMemset)->Unit(benchmark::kMillisecond);

void BM_GlyphLookup(benchmark::State& state) {
  static brim_font font;
  if (font.count == 0)
    brim_font_decode(brim_font_table(), brim_font_table_size(),
                     kBrimNarrowGlyphs, &font);
  uint32_t cp = (uint32_t)state.range(0);
  for (auto _ : state) benchmark::DoNotOptimize(brim_glyph_index(&font, cp));
}
BENCHMARK(BM_GlyphLookup)
    ->Arg('A')      // among the first glyphs
    ->Arg(0x3000)   // the first GB2312 character
    ->Arg(0x9F44)   // the last GB2312 character
    ->Arg(0x1F600)  // absent: the whole table is searched
    ->ArgName("code_point");

}  // namespace
