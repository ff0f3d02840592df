// Costs of the graphics core against the plain memory operation or FreeType
// call it stands on, each as a "ratio" counter measured in one run (time of
// the operation / time of its baseline), at 720x1280 and 1080x2160.
#include "graphics.h"
#include "graphics_testing.h"

#include "scratch_root.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Two buffers and a flip that only swaps them: what gr_flip adds on top is
// its frame copy.
struct swap_backend {
  gr_backend base;
  std::vector<unsigned char> pixels[2];
  GRSurface surfaces[2];
  int current;
};

GRSurface* swap_init(gr_backend* b) {
  return &((swap_backend*)b)->surfaces[0];
}
GRSurface* swap_flip(gr_backend* b) {
  swap_backend* s = (swap_backend*)b;
  s->current ^= 1;
  return &s->surfaces[s->current];
}
void swap_blank(gr_backend*, bool) {}
void swap_exit(gr_backend*) {}

void start(swap_backend* b, int w, int h) {
  gr_testing_reset();
  b->base = {swap_init, swap_flip, swap_blank, swap_exit};
  b->current = 0;
  for (int i = 0; i < 2; i++) {
    b->pixels[i].assign((size_t)w * h * 4, 0);
    b->surfaces[i] = {w, h, w * 4, 4, b->pixels[i].data()};
  }
  gr_init_backend(&b->base);
}

template <typename Op, typename Base>
void measure(benchmark::State& state, Op op, Base base) {
  double op_s = 0, base_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    op();
    benchmark::ClobberMemory();
    auto t1 = Clock::now();
    base();
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    op_s += std::chrono::duration<double>(t1 - t0).count();
    base_s += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = base_s > 0 ? op_s / base_s : 0;
}

void BM_FillAgainstMemset(benchmark::State& state) {
  int w = (int)state.range(0), h = (int)state.range(1);
  swap_backend b;
  start(&b, w, h);
  std::vector<unsigned char> other((size_t)w * h * 4);
  gr_color(10, 20, 30, 255);
  measure(
      state, [&] { gr_fill(0, 0, w, h); },
      [&] { memset(other.data(), 0x5a, other.size()); });
  gr_testing_reset();
}

// A fill keeps the fourth byte of every pixel, so it reads and writes every
// byte: its floor is a memcpy of the same bytes, not a memset.
void fill_against_memcpy(benchmark::State& state, unsigned char alpha) {
  int w = (int)state.range(0), h = (int)state.range(1);
  swap_backend b;
  start(&b, w, h);
  std::vector<unsigned char> from((size_t)w * h * 4, 1), to(from.size());
  gr_color(10, 20, 30, alpha);
  measure(
      state, [&] { gr_fill(0, 0, w, h); },
      [&] { memcpy(to.data(), from.data(), to.size()); });
  gr_testing_reset();
}

void BM_FillAgainstMemcpy(benchmark::State& state) {
  fill_against_memcpy(state, 255);
}

void BM_HalfAlphaFillAgainstMemcpy(benchmark::State& state) {
  fill_against_memcpy(state, 128);
}

// A menu-row sized rectangle (full width, a twentieth of the height, not
// starting at column 0) against memcpy of the same rows' bytes.
void BM_PartialFillAgainstMemcpy(benchmark::State& state) {
  int w = (int)state.range(0), h = (int)state.range(1), rows = h / 20;
  swap_backend b;
  start(&b, w, h);
  size_t bytes = (size_t)(w - 3) * 4 * rows;
  std::vector<unsigned char> from(bytes, 1), to(bytes);
  gr_color(10, 20, 30, 255);
  measure(
      state, [&] { gr_fill(3, h / 2, w, h / 2 + rows); },
      [&] { memcpy(to.data(), from.data(), bytes); });
  gr_testing_reset();
}

void BM_FlipCopyAgainstMemcpy(benchmark::State& state) {
  int w = (int)state.range(0), h = (int)state.range(1);
  swap_backend b;
  start(&b, w, h);
  std::vector<unsigned char> from((size_t)w * h * 4, 1), to(from.size());
  measure(
      state, [&] { gr_flip(); },
      [&] { memcpy(to.data(), from.data(), to.size()); });
  gr_testing_reset();
}

void BM_Rotate180AgainstMemcpy(benchmark::State& state) {
  int w = (int)state.range(0), h = (int)state.range(1);
  std::vector<unsigned char> a((size_t)w * h * 4, 3), c(a.size());
  GRSurface src = {w, h, w * 4, 4, a.data()}, dst = {w, h, w * 4, 4, c.data()};
  measure(
      state, [&] { gr_rotate_180(&dst, &src); },
      [&] { memcpy(c.data(), a.data(), c.size()); });
}

// FreeType and the system CJK font under a scratch root, as on the phone.
struct text_setup {
  ScratchRoot root;
  bool ok = false;
  text_setup() {
    root.mkdirs("/system/lib");
    root.mkdirs("/system/fonts");
    ok = symlink(PHONE_BENCH_FREETYPE_LIBRARY,
                 root.host("/system/lib/libft2.so").c_str()) == 0 &&
         symlink(PHONE_BENCH_CJK_FONT,
                 root.host("/system/fonts/NotoSansCJK-Regular.ttc").c_str()) ==
             0 &&
         freetype_init() == 1;
  }
};

// 蓝牙测试：成功
const char kRow[] =
    "\xE8\x93\x9D\xE7\x89\x99\xE6\xB5\x8B\xE8\xAF\x95\xEF\xBC\x9A\xE6\x88\x90"
    "\xE5\x8A\x9F";
const unsigned kRowCodes[] = {0x84DD, 0x7259, 0x6D4B, 0x8BD5,
                              0xFF1A, 0x6210, 0x529F};

// One menu row of Chinese text through gr_text (glyphs from the cache, as
// on every redraw) against FreeType loading, rendering and drawing the same
// glyphs with the same face and size: "ratio" is gr_text over FreeType.
void BM_TextRowAgainstFreetype(benchmark::State& state) {
  int w = (int)state.range(0), h = (int)state.range(1), size = w / 20;
  text_setup text;
  if (!text.ok) {
    state.SkipWithError("no FreeType or font");
    return;
  }
  swap_backend b;
  start(&b, w, h);
  freetype_setsize(size);
  gr_color(255, 255, 255, 255);
  FT_Library lib;
  FT_Face face;
  FT_Init_FreeType(&lib);
  FT_New_Face(lib, PHONE_BENCH_CJK_FONT, 2, &face);
  FT_Set_Pixel_Sizes(face, (FT_UInt)size, 0);
  GRSurface* s = gr_draw_get();
  measure(
      state, [&] { gr_text(0, size * 2, kRow); },
      [&] {
        int x = 0, y = size * 2;
        for (unsigned code : kRowCodes) {
          FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT);
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
          const FT_Bitmap& bm = face->glyph->bitmap;
          int d = x + face->glyph->bitmap_left, t = y - face->glyph->bitmap_top;
          text_blend(bm.buffer, bm.pitch,
                     s->data + (size_t)t * s->row_bytes + (size_t)d * 4,
                     s->row_bytes, (int)bm.width, (int)bm.rows);
          x = d + (int)bm.width;
        }
      });
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  gr_testing_reset();
}

// A full menu redraw (title bar, eleven rows of text on their bands, a
// status line) with the glyph cache against the same redraw rendering
// every glyph again: "ratio" is cached over uncached.
void BM_MenuRedrawCachedAgainstUncached(benchmark::State& state) {
  int w = (int)state.range(0), h = (int)state.range(1), size = w / 20;
  text_setup text;
  if (!text.ok) {
    state.SkipWithError("no FreeType or font");
    return;
  }
  swap_backend b;
  start(&b, w, h);
  freetype_setsize(size);
  auto redraw = [&] {
    gr_color(0, 0, 0, 255);
    gr_clear();
    gr_color(40, 80, 160, 255);
    gr_fill(0, 0, w, size * 2);
    gr_color(255, 255, 255, 255);
    gr_text(size, size * 3 / 2, kRow);
    for (int row = 0; row < 11; row++) {
      int top = size * 2 + row * size * 3 / 2;
      gr_color(row % 2 ? 30 : 50, 30, 30, 255);
      gr_fill(0, top, w, top + size * 3 / 2);
      gr_color(255, 255, 255, 255);
      gr_text(size, top + size * 5 / 4, kRow);
    }
    gr_text(size, h - size, kRow);
  };
  double cached_s = 0, uncached_s = 0;
  for (auto _ : state) {
    freetype_testing_cache(true);
    redraw();  // fills the cache; redraws after it are what a user sees
    auto t0 = Clock::now();
    redraw();
    benchmark::ClobberMemory();
    auto t1 = Clock::now();
    freetype_testing_cache(false);
    redraw();
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    cached_s += std::chrono::duration<double>(t1 - t0).count();
    uncached_s += std::chrono::duration<double>(t2 - t1).count();
  }
  freetype_testing_cache(true);
  state.counters["ratio"] = uncached_s > 0 ? cached_s / uncached_s : 0;
  gr_testing_reset();
}

#define SCREENS Args({720, 1280})->Args({1080, 2160})
BENCHMARK(BM_FillAgainstMemset)->SCREENS;
BENCHMARK(BM_FillAgainstMemcpy)->SCREENS;
BENCHMARK(BM_HalfAlphaFillAgainstMemcpy)->SCREENS;
BENCHMARK(BM_PartialFillAgainstMemcpy)->SCREENS;
BENCHMARK(BM_FlipCopyAgainstMemcpy)->SCREENS;
BENCHMARK(BM_Rotate180AgainstMemcpy)->SCREENS;
BENCHMARK(BM_TextRowAgainstFreetype)->SCREENS;
BENCHMARK(BM_MenuRedrawCachedAgainstUncached)->SCREENS;

}  // namespace
