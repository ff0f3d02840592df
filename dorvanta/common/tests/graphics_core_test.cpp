// The drawing primitives on a memory back end: bounds, alpha, clears,
// blits, the 180-degree turn and the frame carried over by a flip.
#include "graphics.h"
#include "graphics_testing.h"
#include "memory_backend.h"

#include <gtest/gtest.h>

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace {

// Gives each test a fresh core on an 8 x 6 surface with two buffers: 48 pixels, in rows of 32
// pixel bytes and 8 padding bytes.
class GraphicsCore : public ::testing::Test {
 protected:
  void SetUp() override {
    gr_testing_reset();
    memory_backend_setup(&mem, 8, 6, 40, 2);  // 8 bytes of padding a row
    ASSERT_EQ(0, gr_init_backend(&mem.base));
  }
  // Runs before the fixture's members are destroyed, so the core is reset while mem, the back end
  // it was given, still exists.
  void TearDown() override { gr_testing_reset(); }
  // Asks the core on each call, because a flip can move drawing to the other buffer and a kept
  // pointer would then name the wrong one.
  GRSurface* draw() { return gr_draw_get(); }
  // Fills the draw surface with one known background, fourth bytes 0x77.
  void background(uint8_t r, uint8_t g, uint8_t b) {
    for (int y = 0; y < draw()->height; y++)
      for (int x = 0; x < draw()->width; x++) {
        uint8_t* p = draw()->data + y * draw()->row_bytes + x * 4;
        // 0x77 is a marker: a test that finds another value there knows that drawing wrote the
        // fourth byte.
        p[0] = r, p[1] = g, p[2] = b, p[3] = 0x77;
      }
  }
  int count_rgb(uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < draw()->height; y++)
      for (int x = 0; x < draw()->width; x++)
        n += surface_rgb(draw(), x, y) == rgb;
    return n;
  }
  memory_backend mem;
};

struct FillCase {
  const char* name;
  int x1, y1, x2, y2;
  int filled;  // pixels expected in the colour
};

// x2 and y2 are exclusive: (2, 1) to (5, 3) covers 3 columns and 2 rows, so 6 pixels. A rectangle
// that sticks out on one side is dropped whole and not clipped: (7, 0) to (9, 1) fills 0 pixels
// although column 7 exists.
TEST_F(GraphicsCore, FillDrawsOnlyWhollyValidRectangles) {
  const FillCase cases[] = {
      {"whole surface", 0, 0, 8, 6, 48},
      {"x2 at the width fills the last column", 7, 0, 8, 1, 1},
      {"x2 past the width draws nothing", 7, 0, 9, 1, 0},
      {"y2 past the height draws nothing", 0, 5, 1, 7, 0},
      {"negative x1 draws nothing", -1, 0, 2, 1, 0},
      {"x1 at the width draws nothing", 8, 0, 8, 1, 0},
      {"x2 of 0 draws nothing", 0, 0, 0, 1, 0},
      {"inner block", 2, 1, 5, 3, 6},
  };
  for (const FillCase& c : cases) {
    background(0, 0, 0);
    gr_color(10, 20, 30, 255);
    gr_fill(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(c.filled, count_rgb(0x0a141e)) << c.name;
  }
  EXPECT_EQ(0x77, draw()->data[3]) << "the fourth byte is left alone";
  // Byte 32 is the first padding byte of row 0, and background() skips it too, so a stray write by
  // an earlier case would still show here.
  EXPECT_EQ(0, draw()->data[8 * 4]) << "row padding is never written";
}

TEST_F(GraphicsCore, AlphaWritesBlendsOrSkips) {
  // At alpha 128 red becomes (200 * 128 + 16 * 127) / 255 = 27632 / 255 = 108, green 66 and blue
  // 144. Alpha 0 has to leave the background 0x1020f0 as it was.
  struct {
    uint8_t a;
    uint32_t expect;
  } cases[] = {
      {255, 0xc86432},
      {0, 0x1020f0},
      // (colour * a + old * (255 - a)) / 255 per channel
      {128, (uint32_t)(((200 * 128 + 16 * 127) / 255) << 16 |
                       ((100 * 128 + 32 * 127) / 255) << 8 |
                       ((50 * 128 + 240 * 127) / 255))},
  };
  for (auto& c : cases) {
    background(16, 32, 240);
    gr_color(200, 100, 50, c.a);
    gr_fill(1, 1, 2, 2);
    EXPECT_EQ(c.expect, surface_rgb(draw(), 1, 1))
        << "fill, alpha " << (int)c.a;
    background(16, 32, 240);
    gr_draw_point(3, 4);
    EXPECT_EQ(c.expect, surface_rgb(draw(), 3, 4))
        << "point, alpha " << (int)c.a;
  }
}

// Every colour value, alpha and old value: a fill writes exactly
// (colour * a + old * (255 - a)) / 255 in each channel (the colour itself
// when opaque) and leaves the fourth byte. One row holds every old value in
// each channel, with the three channels of the colour and of the old pixels all
// different, and is 263 pixels wide so the wide vector steps, the narrow ones
// and the last single pixels all take part.
TEST(GraphicsCoreBlend, FillBlendIsExactForEveryColourAlphaAndOldValue) {
  gr_testing_reset();
  memory_backend mem;
  const int kWidth = 263;
  memory_backend_setup(&mem, kWidth, 1, 0, 1);
  ASSERT_EQ(0, gr_init_backend(&mem.base));
  uint8_t* row = gr_draw_get()->data;
  int wrong = 0;
  for (int a = 1; a <= 255; a++)
    for (int v = 0; v < 256; v++) {
      for (int x = 0; x < kWidth; x++) {
        int o = x % 256;
        row[x * 4] = (uint8_t)o, row[x * 4 + 1] = (uint8_t)(255 - o),
                row[x * 4 + 2] = (uint8_t)(o ^ 0x5a), row[x * 4 + 3] = 0x77;
      }
      const int colour[3] = {v, 255 - v, v ^ 0x33};
      gr_color((uint8_t)colour[0], (uint8_t)colour[1], (uint8_t)colour[2],
               (uint8_t)a);
      gr_fill(0, 0, kWidth, 1);
      // The limit of ten stops the comparing and so the flood of messages; the fills of the outer
      // loops still run.
      for (int x = 0; x < kWidth && wrong < 10; x++) {
        int o = x % 256;
        const int old[3] = {o, 255 - o, o ^ 0x5a};
        for (int ch = 0; ch < 3; ch++) {
          // Integer division cuts off: colour 254 at alpha 1 over 0 gives 254 / 255 = 0, while 255
          // gives 1, so a blend that rounds to nearest fails here.
          int expect = (colour[ch] * a + old[ch] * (255 - a)) / 255;
          if (row[x * 4 + ch] != expect) {
            ADD_FAILURE() << "pixel " << x << " channel " << ch << " colour "
                          << colour[ch] << " alpha " << a << " old " << old[ch]
                          << ": " << (int)row[x * 4 + ch] << " != " << expect;
            wrong++;
          }
        }
        if (row[x * 4 + 3] != 0x77) {
          ADD_FAILURE() << "fourth byte written, pixel " << x << " alpha " << a;
          wrong++;
        }
      }
    }
  // mem goes out of scope next, so the core is reset while the back end it was given still exists.
  gr_testing_reset();
}

// The text blend writes exactly (c * a + old * (255 - a)) / 255 for every
// colour value, coverage and old value (an opaque colour, so the coverage is
// the alpha), and scales the coverage by a colour's alpha as cov * a / 255
// for every coverage and alpha.
TEST(GraphicsCoreBlend, TextBlendIsExactForEveryInput) {
  gr_testing_reset();
  uint8_t cov[256];
  for (int i = 0; i < 256; i++) cov[i] = (uint8_t)i;
  std::vector<uint8_t> dst(256 * 4);
  auto blend = [](int c, int a, int old) {
    return (c * a + old * (255 - a)) / 255;
  };
  int wrong = 0;
  for (int v = 0; v < 256 && wrong < 10; v++)
    for (int o = 0; o < 256 && wrong < 10; o++) {
      for (int i = 0; i < 256; i++)
        dst[i * 4] = dst[i * 4 + 1] = dst[i * 4 + 2] = (uint8_t)o,
                dst[i * 4 + 3] = 0x77;
      gr_color((uint8_t)v, (uint8_t)v, (uint8_t)v, 255);
      // text_blend writes into the buffer it is passed, so no back end is set up; the colour comes
      // from gr_color. The first 256 is the coverage row length and 256 * 4 the destination row
      // length, followed by width and height.
      text_blend(cov, 256, dst.data(), 256 * 4, 256, 1);
      for (int a = 0; a < 256; a++) {
        int expect = a == 0 ? o : blend(v, a, o);
        for (int ch = 0; ch < 3; ch++)
          if (dst[a * 4 + ch] != expect) {
            ADD_FAILURE() << "colour " << v << " coverage " << a << " old " << o
                          << ": " << (int)dst[a * 4 + ch] << " != " << expect;
            wrong++;
          }
        if (dst[a * 4 + 3] != 0x77) {
          ADD_FAILURE() << "fourth byte written";
          wrong++;
        }
      }
    }
  for (int ca = 0; ca < 255 && wrong < 10; ca++) {
    for (int i = 0; i < 256; i++)
      dst[i * 4] = dst[i * 4 + 1] = dst[i * 4 + 2] = 16, dst[i * 4 + 3] = 0x77;
    gr_color(200, 200, 200, (uint8_t)ca);
    text_blend(cov, 256, dst.data(), 256 * 4, 256, 1);
    for (int i = 0; i < 256; i++) {
      // Two divisions, each cutting off: coverage 100 at colour alpha 128 gives a = 12800 / 255 =
      // 50, then (200 * 50 + 16 * 205) / 255 = 52. Coverage 1 at alpha 254 gives a = 0, and the
      // pixel keeps its 16.
      int a = i * ca / 255;
      int expect = a == 0 ? 16 : blend(200, a, 16);
      if (dst[i * 4] != expect) {
        ADD_FAILURE() << "colour alpha " << ca << " coverage " << i << ": "
                      << (int)dst[i * 4] << " != " << expect;
        wrong++;
      }
    }
  }
  gr_testing_reset();
}

TEST_F(GraphicsCore, PointsOutsideAreNotDrawn) {
  background(0, 0, 0);
  gr_color(255, 0, 0, 255);
  for (auto xy : {std::pair<int, int>{-1, 0}, {0, -1}, {8, 0}, {0, 6}})
    gr_draw_point(xy.first, xy.second);
  EXPECT_EQ(0, count_rgb(0xff0000));
  gr_draw_point(7, 5);
  EXPECT_EQ(0xff0000u, surface_rgb(draw(), 7, 5));
}

TEST_F(GraphicsCore, ClearFillsGreyBytewiseAndColoursPixelwise) {
  background(1, 2, 3);
  // Three equal channels make the clear set whole rows of bytes, which overwrites the 0x77 markers
  // and the padding as well; byte 39 is the last padding byte of row 0.
  gr_color(0x40, 0x40, 0x40, 255);
  gr_clear();
  EXPECT_EQ(48, count_rgb(0x404040));
  EXPECT_EQ(0x40, draw()->data[3]) << "a grey clear sets every byte";
  EXPECT_EQ(0x40, draw()->data[39]) << "padding included";

  background(1, 2, 3);
  gr_color(0x10, 0x20, 0x30, 255);
  gr_clear();
  EXPECT_EQ(48, count_rgb(0x102030));
  EXPECT_EQ(0x77, draw()->data[3]) << "a colour keeps the fourth byte";
}

TEST_F(GraphicsCore, BlitCopiesOnlyBlocksInsideBothSurfaces) {
  uint8_t src_pixels[4 * 3 * 4];
  for (int i = 0; i < 12; i++) {
    // Red is the pixel index plus one, never 0, so each copied pixel differs from the black
    // background and tells where it came from.
    src_pixels[i * 4] = (uint8_t)(i + 1), src_pixels[i * 4 + 1] = 0,
                   src_pixels[i * 4 + 2] = 0;
  }
  GRSurface src = {4, 3, 16, 4, src_pixels};
  // The same memory described with 2-byte pixels: the block asked for lies inside both surfaces,
  // so the differing pixel size has to stop the copy.
  GRSurface wrong = {4, 3, 8, 2, src_pixels};
  struct {
    const char* name;
    GRSurface* source;
    int sx, sy, w, h, dx, dy;
    bool copied;
  } cases[] = {
      {"inside", &src, 1, 1, 2, 2, 6, 4, true},
      {"destination past the right edge", &src, 0, 0, 2, 1, 7, 0, false},
      {"destination negative", &src, 0, 0, 1, 1, 0, -1, false},
      {"source block past its bottom", &src, 0, 2, 2, 2, 0, 0, false},
      {"source negative", &src, -1, 0, 2, 1, 0, 0, false},
      {"zero height", &src, 0, 0, 1, 0, 0, 0, false},
      {"other pixel size", &wrong, 0, 0, 1, 1, 0, 0, false},
  };
  for (auto& c : cases) {
    background(0, 0, 0);
    gr_blit(c.source, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
    int changed = 48 - count_rgb(0);
    EXPECT_EQ(c.copied ? c.w * c.h : 0, changed) << c.name;
  }
  background(0, 0, 0);
  gr_blit(&src, 1, 1, 2, 2, 6, 4);
  // Source (1, 1) is index 1 * 4 + 1 = 5 and so red 6; source (2, 2) is index 10, red 11, and
  // lands at (7, 5), the last pixel of the surface.
  EXPECT_EQ(6u << 16, surface_rgb(draw(), 6, 4))
      << "source (1, 1) lands at (6, 4)";
  EXPECT_EQ(11u << 16, surface_rgb(draw(), 7, 5));
}

TEST_F(GraphicsCore, Rotate180ReversesRowsAndPixelsKeepingPixelBytes) {
  uint8_t in[2 * 12], out[2 * 12 + 8] = {};
  for (int i = 0; i < 24; i++) in[i] = (uint8_t)i;
  // The destination rows are 16 bytes long for 12 bytes of pixels, so row 1 starts at out + 16; a
  // turn that used the source's row length for both would misplace it.
  GRSurface src = {3, 2, 12, 4, in},
            dst = {3, 2, 16, 4, out};  // rows of another length
  gr_rotate_180(&dst, &src);
  // destination row 0 = source row 1 reversed, row 1 = source row 0 reversed
  const uint8_t expect_row0[12] = {20, 21, 22, 23, 16, 17,
                                   18, 19, 12, 13, 14, 15};
  const uint8_t expect_row1[12] = {8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3};
  EXPECT_EQ(0, memcmp(expect_row0, out, 12));
  EXPECT_EQ(0, memcmp(expect_row1, out + 16, 12));
}

TEST_F(GraphicsCore, FlipCarriesTheShownFrameIntoTheNextBuffer) {
  gr_color(0, 0, 255, 255);
  gr_clear();
  GRSurface* first = draw();
  gr_flip();
  EXPECT_NE(first, draw());
  EXPECT_EQ(0x0000ffu, memory_backend_presented_rgb(&mem, 0, 0));
  EXPECT_EQ(48, count_rgb(0x0000ff))
      << "the new buffer starts as the frame shown";

  gr_tp_flag(1);
  // The first stroke fills (0, 0) and the second, after a flip, (1, 0). Finding both in the held
  // buffer shows that the flip neither moved on nor erased.
  GRSurface* held = draw();
  gr_color(255, 0, 0, 255);
  gr_fill(0, 0, 1, 1);
  gr_flip();
  gr_fill(1, 0, 2, 1);
  gr_flip();
  EXPECT_EQ(held, draw()) << "touch drawing keeps one buffer";
  EXPECT_EQ(2, count_rgb(0xff0000)) << "strokes accumulate";
  gr_tp_flag(0);
}

TEST(GraphicsCoreSingleBuffer, FlipOnTheSameBufferKeepsTheFrame) {
  gr_testing_reset();
  memory_backend mem;
  memory_backend_setup(&mem, 4, 4, 0, 1);
  ASSERT_EQ(0, gr_init_backend(&mem.base));
  gr_color(9, 8, 7, 255);
  gr_clear();
  GRSurface* s = gr_draw_get();
  gr_flip();
  EXPECT_EQ(s, gr_draw_get());
  EXPECT_EQ(0x090807u, surface_rgb(s, 3, 3));
  gr_testing_reset();
}

// A back end that shows its one buffer read-only while the flip returns:
// copying the frame onto itself would write to it and fault.
struct readonly_backend {
  // Must stay the first member: the functions below cast the gr_backend pointer they get to
  // readonly_backend, which needs both to share one address.
  gr_backend base;
  GRSurface surface;
  size_t len;
};

TEST(GraphicsCoreSingleBuffer, FlipOnTheSameBufferWritesNothing) {
  gr_testing_reset();
  readonly_backend b;
  // mprotect works on whole pages, so the surface gets a mapped page to itself; its 8 * 32 = 256
  // bytes fit in.
  b.len = (size_t)sysconf(_SC_PAGESIZE);
  void* mem = mmap(nullptr, b.len, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(MAP_FAILED, mem);
  b.surface = {8, 8, 32, 4, (unsigned char*)mem};
  // The first function hands out the surface; the second, run by the flip, write-protects the page
  // and returns the same surface. From then on a write faults and ends the test process.
  b.base = {[](gr_backend* g) { return &((readonly_backend*)g)->surface; },
            [](gr_backend* g) {
              readonly_backend* r = (readonly_backend*)g;
              mprotect(r->surface.data, r->len, PROT_READ);
              return &r->surface;
            },
            [](gr_backend*, bool) {}, [](gr_backend*) {}};
  ASSERT_EQ(0, gr_init_backend(&b.base));
  gr_color(5, 5, 5, 255);
  gr_clear();
  gr_flip();
  // Byte 255 is the last byte of the last row. Reading it is still allowed, and the grey clear has
  // set the fourth bytes too.
  EXPECT_EQ(5, b.surface.data[255]);
  mprotect(mem, b.len, PROT_READ | PROT_WRITE);
  munmap(mem, b.len);
  gr_testing_reset();
}

TEST(GraphicsCoreNoSurface, DrawingWithoutABackEndDoesNothing) {
  gr_testing_reset();
  EXPECT_EQ(-1, gr_init_backend(nullptr));
  gr_color(1, 2, 3, 255);
  gr_clear();
  gr_fill(0, 0, 1, 1);
  gr_draw_point(0, 0);
  gr_flip();
  EXPECT_EQ(nullptr, gr_text(0, 10, "text"));
  EXPECT_EQ(0, gr_fb_width());
  EXPECT_EQ(0, gr_get_height(nullptr));
}

struct Utf8Case {
  const char* name;
  std::vector<uint8_t> bytes;
  int length;  // bytes offered; -1 means all
  // Bytes used when a character was decoded, 0 when the bytes offered end too early, and ~n for a
  // fault: n is 1 for a bad second byte, 2 for a bad third, 0 for a bad lead byte or an over-long
  // form. ~1 is -2, so faults are negative.
  int result;
  unsigned code;
};

// E5 B1 8F carries 5, 0x31 and 0x0F: 5 << 12 | 0x31 << 6 | 0x0F = 0x5C4F. A bad byte is reported
// ahead of a cut: E5 41 lacks its third byte, yet gives ~1 and not 0.
TEST(Utf8Decode, TableOfForms) {
  const Utf8Case cases[] = {
      {"ascii", {'A'}, -1, 1, 'A'},
      {"two bytes", {0xC3, 0xA9}, -1, 2, 0xE9},
      {"three bytes", {0xE5, 0xB1, 0x8F}, -1, 3, 0x5C4F},  // 屏
      {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, -1, 4, 0x1F600},
      {"five bytes", {0xF8, 0x88, 0x80, 0x80, 0x80}, -1, 5, 0x200000},
      {"six bytes", {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, -1, 6, 0x4000000},
      {"over-long C0 80", {0xC0, 0x80}, -1, ~0, 0},
      {"over-long three bytes", {0xE0, 0x80, 0xAF}, -1, ~0, 0},
      {"stray continuation byte", {0x80}, -1, ~0, 0},
      {"bad second byte", {0xE5, 0x41, 0x8F}, -1, ~1, 0},
      {"bad third byte", {0xE5, 0xB1, 0x41}, -1, ~2, 0},
      {"lead byte FE", {0xFE}, -1, ~0, 0},
      {"cut after two of three", {0xE5, 0xB1, 0x8F}, 2, 0, 0},
      {"bad second byte before the cut", {0xE5, 0x41}, -1, ~1, 0},
      {"bad third byte before the cut", {0xF0, 0x9F, 0x41}, -1, ~2, 0},
      {"nothing offered", {'A'}, 0, 0, 0},
  };
  for (const Utf8Case& c : cases) {
    unsigned code = 0;
    int length = c.length < 0 ? (int)c.bytes.size() : c.length;
    EXPECT_EQ(c.result, utf8towc(&code, c.bytes.data(), length)) << c.name;
    if (c.result > 0) {
      EXPECT_EQ(c.code, code) << c.name;
    }
  }
}

}  // namespace
