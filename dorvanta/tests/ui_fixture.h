// A text UI on an in-memory display for tests: a scratch phone root with the
// font library and the CJK font linked in, a 720 x 1280 memory back end made
// the display, and the geometry and font size set as ui_init would set them.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "common/graphics.h"
#include "common/graphics_testing.h"
#include "common/key_queue.h"
#include "common/ui_geometry.h"
#include "memory_backend.h"
#include "scratch_root.h"

// Host files the simulated phone's font library and font stand for (the
// build's own FreeType, so a cross-built test loads a library it can run).
#define HOST_FREETYPE PHONE_TEST_FREETYPE_LIBRARY
#define HOST_CJK_FONT PHONE_TEST_CJK_FONT

inline void link_fonts(const ScratchRoot& root) {
  root.mkdirs("/system/lib");
  root.mkdirs("/system/fonts");
  symlink(HOST_FREETYPE, root.host("/system/lib/libft2.so").c_str());
  symlink(HOST_CJK_FONT,
          root.host("/system/fonts/NotoSansCJK-Regular.ttc").c_str());
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_fonts(root_);
    ASSERT_EQ(freetype_init(), 1) << "the CJK font must load";
    gr_testing_reset();
    memory_backend_setup(&display_, 720, 1280, 0, 2);
    ASSERT_EQ(gr_init_backend(&display_.base), 0);
    ui_geometry_set(720, 1280);
    freetype_setsize(ui_geo.font_size);
    ui_clear_key_queue();
  }
  void TearDown() override {
    gr_testing_reset();
    ui_clear_key_queue();
  }

  // The presented frame's pixel as 0xRRGGBB.
  uint32_t shown(int x, int y) const {
    return memory_backend_presented_rgb(&display_, x, y);
  }

  // Pixels of the presented frame in [x1, x2) x [y1, y2) for which `match`
  // holds.
  template <typename F>
  int count_shown(int x1, int y1, int x2, int y2, F match) const {
    int n = 0;
    for (int y = y1; y < y2; y++)
      for (int x = x1; x < x2; x++)
        if (match(shown(x, y))) n++;
    return n;
  }

  ScratchRoot root_;
  memory_backend display_;
};

inline int red_of(uint32_t rgb) {
  return (rgb >> 16) & 0xff;
}
inline int green_of(uint32_t rgb) {
  return (rgb >> 8) & 0xff;
}
inline int blue_of(uint32_t rgb) {
  return rgb & 0xff;
}
