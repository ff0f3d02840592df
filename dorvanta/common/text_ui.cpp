// Drawing the text UI's pieces with the graphics core.
#include "text_ui.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "graphics.h"
#include "ui_geometry.h"

// While non-zero, ui_show_button without a left label paints over the left button's place; at zero
// it leaves what is there.
std::atomic<int> pass_disabled{0};

namespace {

// Not recursive: a thread that holds it must not call ui_fill_locked, which takes it again and
// would hang.
pthread_mutex_t ui_draw_mutex = PTHREAD_MUTEX_INITIALIZER;

// The palette index last set through ui_set_color, or -1 for black, kept so that ui_show_text can
// tell the observer.
std::atomic<int> last_color{0};
std::atomic<ui_text_observer> text_observer{nullptr};

struct rgb {
  unsigned char r, g, b;
};

// Indexed by ui_set_color, which never reads entry 1: it sends that index to its black fallback.
const rgb kPalette[] = {
    {255, 255, 255},  // 0 white
    {0, 0, 0},        // 1 (black)
    {255, 0, 0},      // 2 red
    {0, 0, 255},      // 3 blue
    {0, 255, 0},      // 4 green
    {255, 255, 0},    // 5 yellow
    {33, 16, 28},     // 6 background
    {255, 255, 255},  // 7 white
    {62, 10, 51},     // 8 title bar
    {235, 214, 228},  // 9 title and menu text
    {201, 143, 182},  // 10 highlight bar
    {17, 9, 14},      // 11
};

// Text is drawn with explicit sizes so that a worker thread drawing at the
// same time never sees another size or the title's bold mode.
const char* draw_text(int x, int y, const char* text, int pixels, int mode) {
  return gr_text_ex(x, y, text, pixels, mode);
}

// The box stands on the bottom edge of the screen. The label is centred by ui_geo.button_width, so
// x2 - x1 must equal it. The y given is the text's lower edge: with a button height of 100 and a
// font size of 40 it is h - 30, which leaves 30 above and below.
void draw_button_box(int x1, int x2, int color, const char* label) {
  int h = ui_geo.height;
  ui_set_color(color);
  gr_fill(x1, h - ui_geo.button_height, x2, h);
  if (label == nullptr) return;
  ui_set_color(UI_COLOR_WHITE);
  int width = ui_text_width(label, ui_geo.font_size);
  int x = x1 + (ui_geo.button_width - width) / 2;
  draw_text(x, h - (ui_geo.button_height - ui_geo.font_size) / 2, label,
            ui_geo.font_size, get_render_mode());
}

}  // namespace

void ui_set_color(int index) {
  if (index >= 0 && index < (int)(sizeof(kPalette) / sizeof(kPalette[0])) &&
      index != 1) {
    last_color.store(index);
    gr_color(kPalette[index].r, kPalette[index].g, kPalette[index].b, 255);
    return;
  }
  // Index 1 and every index outside the palette end here, so an observer sees -1 for all of them.
  last_color.store(-1);
  gr_color(0, 0, 0, 255);
}

void ui_draw_lock(void) {
  pthread_mutex_lock(&ui_draw_mutex);
}

void ui_draw_unlock(void) {
  pthread_mutex_unlock(&ui_draw_mutex);
}

// Takes no lock itself. The icon is centred and stays the caller's.
void draw_background_locked(GRSurface* icon) {
  int w = gr_fb_width(), h = gr_fb_height();
  ui_set_color(UI_COLOR_BACKGROUND);
  gr_fill(0, 0, w, h);
  if (icon != nullptr) {
    int iw = gr_get_width(icon), ih = gr_get_height(icon);
    gr_blit(icon, 0, 0, iw, ih, (w - iw) / 2, (h - ih) / 2);
  }
}

void ui_fill_locked(void) {
  ui_draw_lock();
  draw_background_locked(nullptr);
  ui_draw_unlock();
}

// Goes past ui_set_color, so the colour reported to the text observer does not change. Only the
// low 8 bits of each part count: 256 becomes 0.
void ui_fill_screen(int r, int g, int b) {
  gr_color((unsigned char)r, (unsigned char)g, (unsigned char)b, 255);
  gr_fill(0, 0, gr_fb_width(), gr_fb_height());
}

void ui_show_title(const char* text) {
  ui_set_color(UI_COLOR_TITLE_BAR);
  gr_fill(0, 0, gr_fb_width(), ui_geo.title_height);
  ui_set_color(UI_COLOR_TEXT);
  draw_text(0, (ui_geo.title_height + ui_geo.font_size) / 2, text,
            ui_geo.font_size, 1);
}

// Each number has one byte in the text, so a value outside 0 to 9 draws nothing.
void ui_show_page(int page, int pages) {
  if (page > 9 || pages > 9 || page < 0 || pages < 0) return;
  char text[10];
  // " / 页 " with the page digit in byte 0 and the count in byte 2.
  snprintf(text, sizeof(text), " / %s ", "页");
  // The sign takes three bytes in UTF-8, from byte 3 on, so bytes 0 and 2 are the spaces around
  // the slash: page 3 of 9 reads "3/9页 ".
  text[0] = (char)('0' + page);
  text[2] = (char)('0' + pages);
  int pixels = ui_geo.font_size / 2 > 0 ? ui_geo.font_size / 2 : 1;
  ui_set_color(UI_COLOR_TEXT);
  int x = gr_fb_width() - ui_text_width(text, pixels);
  draw_text(x, ui_geo.title_height - ui_geo.font_size / 4, text, pixels,
            get_render_mode());
}

// Rows count from 1 below the title. With a title height of 100, items of 60 and a font size of
// 40, row 1 covers 100 to 160 and its text ends at 150.
void draw_text_line(int row, const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  int item = ui_geo.item_height;
  int y = ui_geo.title_height + row * item - (item - ui_geo.font_size) / 2;
  draw_text(0, y, text, ui_geo.font_size, get_render_mode());
}

// Returns the next free row: a null text uses none, any other at least one, even when it is empty.
// Row 2 is the first below the title, hence the row - 2 in the position.
int ui_show_text(int row, int col, const char* text) {
  if (text == nullptr) return row;
  ui_text_observer observer = text_observer.load();
  // Called once per text, before it is cut to 255 bytes or wrapped, so the observer gets it whole.
  if (observer != nullptr) observer(row, col, last_color.load(), text);
  char buffer[256] = {0};
  strncpy(buffer, text, sizeof(buffer) - 1);
  int x = col * ui_geo.font_size;
  const char* rest = buffer;
  while (rest != nullptr) {
    int y = ui_geo.title_height + ui_geo.text_height * (row - 2) +
            (ui_geo.text_height + ui_geo.font_size) / 2;
    const char* left =
        draw_text(x, y, rest, ui_geo.font_size, get_render_mode());
    // Counted before the checks, so the row just drawn is part of the result. With max_rows at 10,
    // text on row 11 makes this 12 and does not wrap further.
    row++;
    // Nothing fitted on this row: another row would not fit it either.
    if (left == rest) break;
    // No wrapping below the last text row.
    if (left != nullptr && row > max_rows + 1) break;
    rest = left;
  }
  return row;
}

void ui_set_text_observer(ui_text_observer observer) {
  text_observer.store(observer);
}

// Rows are numbered as in ui_show_text: with a title height of 100 and rows of 50, start 2 and n 3
// clear 100 to 250. The background stays the current colour, so set a colour before drawing text.
void ui_clear_rows(int start, int n) {
  int y = ui_geo.title_height + ui_geo.text_height * (start - 2);
  ui_set_color(UI_COLOR_BACKGROUND);
  gr_fill(0, y, gr_fb_width(), y + n * ui_geo.text_height);
}

void ui_draw_line_mid(int x1, int y1, int x2, int y2) {
  int dx = x2 - x1, dy = y2 - y1;
  // Stepping along the longer axis moves the other one by at most a point per step, so the line
  // has no gaps.
  bool along_x = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  int main_diff = along_x ? dx : dy;
  // Walk from the end with the smaller coordinate on the stepping axis.
  bool reversed = main_diff < 0;
  int ox = reversed ? x2 : x1, oy = reversed ? y2 : y1;
  int steps = main_diff < 0 ? -main_diff : main_diff;
  int other = along_x ? (reversed ? y1 - y2 : dy) : (reversed ? x1 - x2 : dx);
  // The start point (x1, y1) is never drawn. Forwards the loop begins one step after it; reversed,
  // the last step would land on it and is dropped.
  int last = reversed ? steps - 1 : steps;
  for (int step = 1; step <= last; step++) {
    // Multiplied before dividing to keep the slope: (0,0) to (4,2) gives offsets 0, 1, 1, 2. For
    // two equal points steps is 0, but then the loop does not run and nothing is divided by it.
    int offset = step * other / steps;
    if (along_x)
      gr_draw_point(ox + step, oy + offset);
    else
      gr_draw_point(ox + offset, oy + step);
  }
}

// A null label means that button is not drawn, and what is on the screen there stays, except on
// the left while pass_disabled is set.
void ui_show_button(const char* left, const char* middle, const char* right) {
  int w = ui_geo.width, bw = ui_geo.button_width;
  if (left != nullptr) {
    draw_button_box(0, bw, UI_COLOR_GREEN, left);
  } else if (pass_disabled.load()) {
    ui_set_color(UI_COLOR_BACKGROUND);
    gr_fill(0, ui_geo.height - ui_geo.button_height, bw, ui_geo.height);
  }
  if (middle != nullptr)
    draw_button_box((w - bw) / 2, (w + bw) / 2, UI_COLOR_BLUE, middle);
  if (right != nullptr) draw_button_box(w - bw, w, UI_COLOR_RED, right);
}

// Adds up the width in the current render mode; text must not be null. Spaces and control bytes
// count half the font size, so a space at 40 pixels adds 20.
int ui_text_width(const char* text, int pixels) {
  int width = 0;
  const unsigned char* p = (const unsigned char*)text;
  int len = (int)strlen(text);
  while (len > 0) {
    if (*p < '!') {
      width += pixels / 2;
      p++;
      len--;
      continue;
    }
    unsigned int code = 0;
    int used = utf8towc(&code, p, len);
    // Bytes that do not decode end the count, and the width up to them is returned; going on with
    // used at 0 would loop for ever.
    if (used <= 0) break;
    width += freetype_width(code, pixels, get_render_mode());
    p += used;
    len -= used;
  }
  return width;
}
