// Costs of the camera preview's frame functions against memcpy of the same
// bytes, each as a "ratio" counter measured in one run (time of the
// operation / time of the copy): a 720 x 960 frame turned by 90 and 270
// degrees, mirrored and copied into the screen, at 4 and 2 bytes a pixel.
#include <benchmark/benchmark.h>

#include <string.h>

#include <chrono>
#include <vector>

#include "camera_items.h"
#include "common/graphics.h"
#include "common/graphics_testing.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kFrameW = 720, kFrameH = 960;
const int kScreenW = 720, kScreenH = 1280;

// A one-buffer display whose pixels are `p` bytes: the frame functions
// take their pixel size from the draw surface.
struct bench_display {
  gr_backend base;
  std::vector<unsigned char> pixels;
  GRSurface surface;
};

GRSurface* display_init(gr_backend* b) {
  return &((bench_display*)b)->surface;
}
GRSurface* display_flip(gr_backend* b) {
  return &((bench_display*)b)->surface;
}
void display_blank(gr_backend*, bool) {}
void display_exit(gr_backend*) {}

void start(bench_display* d, int p) {
  gr_testing_reset();
  d->base = {display_init, display_flip, display_blank, display_exit};
  d->pixels.assign((size_t)kScreenW * kScreenH * p, 0);
  d->surface = {kScreenW, kScreenH, kScreenW * p, p, d->pixels.data()};
  gr_init_backend(&d->base);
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

enum frame_op { OP_ROTATE_90, OP_ROTATE_270, OP_MIRROR, OP_COPY };

void BM_FrameAgainstMemcpy(benchmark::State& state) {
  int op = (int)state.range(0), p = (int)state.range(1);
  bench_display d;
  start(&d, p);
  size_t bytes = (size_t)kFrameW * kFrameH * p;
  std::vector<unsigned char> src(bytes, 7), dst(bytes), other(bytes);
  for (size_t i = 0; i < bytes; i++) src[i] = (unsigned char)i;
  measure(
      state,
      [&] {
        int w = kFrameH, h = kFrameW;  // a landscape frame, turned upright
        switch (op) {
          case OP_ROTATE_90:
            pic_rotate(dst.data(), src.data(), &w, &h, 90);
            break;
          case OP_ROTATE_270:
            pic_rotate(dst.data(), src.data(), &w, &h, 270);
            break;
          case OP_MIRROR:
            pic_mirror(dst.data(), kFrameW, kFrameH);
            break;
          default:
            pic_copy(d.surface.data, kScreenW, src.data(), kFrameW, kFrameH);
            break;
        }
      },
      [&] { memcpy(other.data(), src.data(), bytes); });
  gr_testing_reset();
}

}  // namespace

// (operation: 0 turn 90, 1 turn 270, 2 mirror, 3 copy; pixel bytes)
BENCHMARK(BM_FrameAgainstMemcpy)
    ->ArgNames({"op", "bytes"})
    ->ArgsProduct({{OP_ROTATE_90, OP_ROTATE_270, OP_MIRROR, OP_COPY}, {4, 2}});
