// Drawing the current menu page.
#include <string.h>
#include <unistd.h>

#include "common/graphics.h"
#include "common/text_ui.h"
#include "common/ui_geometry.h"
#include "menu_ui.h"

namespace {

// Result rows read "成功" in green and "失败" in red.
void set_row_color(const char* title) {
  if (strstr(title, "成功") != nullptr)
    gr_color(0, 255, 0, 255);
  else if (strstr(title, "失败") != nullptr)
    gr_color(255, 0, 0, 255);
  else
    ui_set_color(UI_COLOR_TEXT);
}

}  // namespace

// Draws the rows from first up to end, so both must already fit the page. The count of rows shown
// places the closing line right under the last one, also on a short page.
void draw_menu(const menu* m) {
  int w = gr_fb_width();
  int title = ui_geo.title_height, item = ui_geo.item_height;
  ui_fill_locked();
  ui_show_title(m->title);
  if (m->pages > 1) ui_show_page(m->page, m->pages);
  int shown = 0;
  for (int i = m->first; i < m->end && i < m->items; i++, shown++) {
    int d = i - m->first;
    if (i == m->highlight) {
      // The bar is filled before the text, which it would otherwise cover, and it changes the
      // current colour, so each row sets its own colour afterwards.
      ui_set_color(UI_COLOR_HIGHLIGHT);
      gr_fill(0, title + d * item, w, title + (d + 1) * item + 1);
    }
    if (m->rows[i].title != nullptr) {
      set_row_color(m->rows[i].title);
      draw_text_line(d + 1, m->rows[i].title);
    }
  }
  ui_set_color(UI_COLOR_WHITE);
  gr_fill(0, title + shown * item + 2, w, title + shown * item + 4);
  ui_show_button(nullptr, m->pages > 1 ? "下一页" : nullptr,
                 m->current == ROOT_MENU ? nullptr : "返回");
  gr_flip();
  usleep(100 * 1000);
}
