// The framebuffer back end against the simulated framebuffer: page flips by
// pan with two pages, an in-memory surface with one, refusal of 16 bits.
#include "display_fixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class FbdevBackend : public DisplayTest {};

TEST_F(FbdevBackend, TwoPagesFlipByPanAndCarryTheFrame) {
  sim_fb_config cfg = {16, 8, 32, 0, 2, 0, 0, 0};
  ASSERT_EQ(0, sim_fb_install(&cfg));
  ASSERT_EQ(0, gr_init());
  EXPECT_EQ(16, gr_fb_width());
  EXPECT_EQ("pan 0 bpp 32\nblank 4\nblank 0\n", log("fb0"))
      << "page 0 shown, blanked, unblanked";

  gr_color(255, 0, 0, 255);
  gr_clear();
  gr_flip();
  // Pan offsets count rows: page 1 begins at row 8, the height of one page.
  EXPECT_THAT(log("fb0"), HasSubstr("blank 0\npan 8 bpp 32\n"))
      << "page 1 was drawn into";
  EXPECT_EQ(0xff0000, shown_rgb(15, 7));
  gr_color(0, 255, 0, 255);
  // Only one pixel is drawn on page 0, so the red still found at (15, 7) after this flip can only
  // come from the carried-over frame.
  gr_fill(0, 0, 1, 1);
  gr_flip();
  EXPECT_THAT(log("fb0"), HasSubstr("pan 8 bpp 32\npan 0 bpp 32\n"));
  EXPECT_EQ(0x00ff00, shown_rgb(0, 0));
  EXPECT_EQ(0xff0000, shown_rgb(15, 7)) << "page 0 started as a copy of page 1";

  gr_tp_flag(1);
  // Page 0 is on display and page 1 is the draw page here, so both flips below pan to row 8 and
  // neither goes back to 0.
  GRSurface* held = gr_draw_get();
  gr_flip();
  gr_flip();
  EXPECT_EQ(held, gr_draw_get());
  EXPECT_THAT(log("fb0"),
              HasSubstr("pan 0 bpp 32\npan 8 bpp 32\npan 8 bpp 32\n"))
      << "touch drawing shows and keeps the page it draws on";
  gr_tp_flag(0);
}

TEST_F(FbdevBackend, OnePageWithPaddedRowsDrawsInMemoryAndCopiesAtFlip) {
  // Ten pixels take 40 of each row's 48 bytes, which leaves 8 bytes of padding.
  sim_fb_config cfg = {10, 4, 32, 48, 1, 0, 0, 0};
  ASSERT_EQ(0, sim_fb_install(&cfg));
  ASSERT_EQ(0, gr_init());
  GRSurface* draw = gr_draw_get();
  EXPECT_EQ(48, draw->row_bytes);
  gr_color(1, 2, 3, 255);
  gr_fill(0, 0, 10, 4);
  EXPECT_EQ(0, shown_rgb(9, 3)) << "nothing shows before the flip";
  gr_flip();
  EXPECT_EQ(draw, gr_draw_get()) << "the same in-memory surface goes on";
  EXPECT_EQ(0x010203, shown_rgb(9, 3));
  EXPECT_EQ(0x010203, (long)((draw->data[0] << 16) | (draw->data[1] << 8) |
                             draw->data[2]));
  EXPECT_THAT(log("fb0"), Not(HasSubstr("pan"))) << "one page is never panned";
}

TEST_F(FbdevBackend, TurnedDisplayGetsTheDrawingRotatedBy180) {
  for (int pages : {2, 1}) {
    TempPhoneRoot scratch;
    gr_testing_reset();
    scratch.set_property("ro.sf.hwrotation", "180");
    sim_fb_config cfg = {6, 4, 32, 32, pages, 0, 0, 0};
    ASSERT_EQ(0, sim_fb_install(&cfg));
    ASSERT_EQ(0, gr_init());
    for (int frame = 0; frame < 3; frame++) {
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++) {
          // The frame number is added to red so that a stale frame fails the comparison; the
          // largest values, 5 * 40 + 2 = 202 and 3 * 60 = 180, fit a byte.
          gr_color((unsigned char)(x * 40 + frame), (unsigned char)(y * 60), 7,
                   255);
          gr_draw_point(x, y);
        }
      gr_flip();
      // Both axes are mirrored: the pixel drawn at (0, 0) must show at (5, 3).
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++)
          ASSERT_EQ((x * 40 + frame) << 16 | (y * 60) << 8 | 7,
                    shown_rgb(5 - x, 3 - y))
              << pages << " pages, frame " << frame << " at " << x << "," << y;
    }
    if (pages == 2) {
      EXPECT_THAT(log("fb0"),
                  HasSubstr("pan 4 bpp 32\npan 0 bpp 32\npan 4 bpp 32\n"));
    }
    // TearDown releases one back end at most, so this round's is released here before the core is
    // reset.
    gr_backend_get()->exit(gr_backend_get());
    gr_testing_reset();
  }
  // The scratch roots are destroyed by now, so the fixture's own root is selected again before
  // TearDown runs.
  phone_root_use(root.dir().c_str());
}

TEST_F(FbdevBackend, RefusesScreensThePrimitivesCannotDraw) {
  // Sixteen pixels of 4 bytes need 64 bytes a row, so the 32 bytes of the second case cannot hold
  // one.
  struct {
    const char* name;
    sim_fb_config cfg;
  } cases[] = {
      {"16 bits per pixel", {16, 8, 16, 0, 2, 0, 0, 0}},
      {"rows shorter than the width", {16, 8, 32, 32, 2, 0, 0, 0}},
      {"screen information unreadable", {16, 8, 32, 0, 2, EIO, 0, 0}},
  };
  for (auto& c : cases) {
    TempPhoneRoot scratch;
    gr_testing_reset();
    ASSERT_EQ(0, sim_fb_install(&c.cfg));
    EXPECT_EQ(-1, gr_init()) << c.name;
    EXPECT_EQ(0, gr_fb_width()) << c.name;
    gr_fill(0, 0, 1, 1);  // no surface: nothing happens
  }
  phone_root_use(root.dir().c_str());
}

TEST_F(FbdevBackend, NoDisplayAtAll) {
  EXPECT_EQ(-1, gr_init());
  EXPECT_EQ(nullptr, gr_draw_get());
}

}  // namespace
