// ui_init on a phone without any display or input device (its own process:
// the input thread it starts runs until the process ends).
#include <gtest/gtest.h>

#include "common/graphics.h"
#include "common/ui_geometry.h"
#include "menu_loops.h"
#include "menu_ui.h"
#include "scratch_root.h"
#include "ui_init.h"

namespace {

TEST(UiInitHeadless, DefaultGeometryAndNoSurface) {
  static ScratchRoot root;  // kept for the input thread's life
  ASSERT_EQ(ui_init(), 0);
  EXPECT_EQ(gr_fb_width(), 0);
  EXPECT_EQ(ui_geo.width, 720);
  EXPECT_EQ(ui_geo.height, 1280);
  EXPECT_EQ(max_items, 12);
  EXPECT_EQ(max_rows, 22);
  menu_loops_reset();
  EXPECT_EQ(g_menu_loops.record.pages, 1);
  draw_menu(&g_menu_loops.record);  // draws nothing, touches no surface
}

}  // namespace
