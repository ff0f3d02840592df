// The text-grid screen: the built-in font decoded once, text drawn from its
// coverage bitmaps, the palette and the screen pieces.
#include "screen.h"

#include <string.h>

#include "bitmap_font.h"
#include "brim_log.h"
#include "not_built.h"
#include "text_ui.h"

namespace brim {
namespace {

const int kRowHeight = 35, kRowBaseline = 34, kColWidth = 18;
const int kMaxRows = 48, kMaxCols = 63;
const int kTitleHeight = 70, kButtonW = 108, kButtonH = 70;

struct screen_state {
  bool ui_ready;
  bool font_ready;
  brim_font font;
  int rows, cols;
  GRSurface* background_icon;  // always none here
  gr_backend* testing_backend;
};

screen_state s_screen;

// Also drops the test back end, so the next gr_init goes to the real ones.
void reset_state() {
  s_screen.ui_ready = false;
  s_screen.font_ready = false;
  s_screen.font = brim_font();
  s_screen.rows = 0;
  s_screen.cols = 0;
  s_screen.background_icon = nullptr;
  s_screen.testing_backend = nullptr;
}

// The ready flag is set only after a full decode: a failed decode is tried again on the next call,
// a good one is not repeated.
int decode_font() {
  if (s_screen.font_ready) return 0;
  if (brim_font_decode(brim_font_table(), brim_font_table_size(),
                       kBrimNarrowGlyphs, &s_screen.font) != 0) {
    BLOGE("built-in font is damaged");
    return -1;
  }
  s_screen.font_ready = true;
  return 0;
}

// Count of UTF-8 characters in the first `len` bytes: a byte with both top
// bits set starts a sequence of as many bytes as it has leading ones.
int utf8_count(const char* text, int len) {
  int count = 0;
  for (int i = 0; i < len; count++) {
    unsigned char b = (unsigned char)text[i];
    // For 0xE4 (1110 0100) n grows from 1 to 3, so three bytes count as one character. A stray
    // continuation byte (10xxxxxx) counts as one by itself.
    int n = 1;
    if ((b & 0xC0) == 0xC0)
      while (n < 7 && (b & (0x80 >> n))) n++;
    i += n;
  }
  return count;
}

}  // namespace

int gr_init_backend(gr_backend* backend) {
  if (decode_font() != 0) return -1;
  // The leading :: reaches the shared core's function of the same name; the flips below are this
  // namespace's own gr_flip.
  if (::gr_init_backend(backend) != 0) return -1;
  gr_flip();
  gr_flip();
  return 0;
}

int gr_init(void) {
  // A back end set by a test takes precedence, and neither real one is opened.
  if (s_screen.testing_backend != nullptr)
    return brim::gr_init_backend(s_screen.testing_backend);
  if (decode_font() != 0) return -1;
  gr_backend* adf = open_adf();
  if (adf && ::gr_init_backend(adf) == 0) {
    gr_flip();
    gr_flip();
    return 0;
  }
  // Reached when ADF is missing or did not initialise. One that was opened is shut down before the
  // framebuffer is tried.
  if (adf) adf->exit(adf);
  if (::gr_init_backend(open_fbdev()) != 0) return -1;
  gr_flip();
  gr_flip();
  return 0;
}

void gr_text(int x, int y, const char* text) {
  const brim_font& f = s_screen.font;
  BLOGD("font->cheight = %d,font->cwidth = %d", f.wide_h, f.wide_w);
  GRSurface* s = gr_draw_get();
  if (!s_screen.font_ready || s == nullptr || text == nullptr) return;
  const unsigned char* p = (const unsigned char*)text;
  int len = (int)strlen(text);
  while (len > 0) {
    // Control bytes are dropped before decoding and take no width, so a newline in the text does
    // not move the pen.
    if (*p < 32) {
      p++, len--;
      continue;
    }
    unsigned int cp = 0;
    int used = utf8towc(&cp, p, len);
    if (used <= 0) return;
    p += used, len -= used;
    int g = brim_glyph_index(&f, cp);
    int w = brim_glyph_width(&f, g), h = brim_glyph_height(&f, g);
    // y is the line just below the glyph cell: with glyphs 47 high, the title's y of 52 puts the
    // top row at 5.
    int top = y - f.wide_h;
    // Only glyphs that lie wholly on the surface are drawn.
    if (s->pixel_bytes == 4 && x >= 0 && top >= 0 && x + w <= s->width &&
        top + h <= s->height) {
      text_blend(brim_glyph_bitmap(&f, g), w,
                 s->data + (size_t)top * s->row_bytes + (size_t)x * 4,
                 s->row_bytes, w, h);
    }
    // The pen also advances past a glyph that was not drawn, so those after it keep their places.
    x += w;
  }
}

void gr_flip(void) {
  GRSurface* s = gr_draw_get();
  if (s != nullptr && !gr_tp_flag_get())
    BLOGD("gr_flip gr_draw->data len: %d, %d IN", s->height * s->row_bytes,
          s->row_bytes);
  // The shared flip copies height x row bytes of the frame just shown.
  ::gr_flip();
}

void ui_init(void) {
  gr_init();
  int h = gr_fb_height(), w = gr_fb_width();
  // On a 1080 x 1920 surface 1920 / 35 = 54 is cut to 48 rows, while 1080 / 18 = 60 columns stay
  // as they are.
  s_screen.rows = h / kRowHeight > kMaxRows ? kMaxRows : h / kRowHeight;
  BLOGD("mmitest fb_h=%d, rows=%d", h, s_screen.rows);
  s_screen.cols = w / kColWidth > kMaxCols ? kMaxCols : w / kColWidth;
  BLOGD("mmitest fb_w=%d, cols=%d", w, s_screen.cols);
}

int ui_rows(void) {
  return s_screen.rows;
}
int ui_cols(void) {
  return s_screen.cols;
}

void ui_set_color(int index) {
  static const unsigned char kPalette[9][3] = {
      {255, 255, 255}, {0, 0, 0},    {255, 0, 0},
      {0, 0, 255},     {0, 255, 0},  {33, 16, 28},
      {255, 255, 255}, {62, 30, 51}, {235, 214, 228},
  };
  // The bound 8 is the last row of kPalette and has to follow the table's size.
  if (index < 0 || index > 8) index = 1;
  gr_color(kPalette[index][0], kPalette[index][1], kPalette[index][2], 255);
}

void ui_show_title(const char* text) {
  // Fill and text both use the current colour, so each colour is set just before its drawing call.
  // Colour 8 is still set on return.
  ui_set_color(7);
  gr_fill(0, 0, gr_fb_width(), kTitleHeight);
  ui_set_color(8);
  gr_text(0, 52, text);
}

void ui_show_button(const char* left, const char* right) {
  int w = gr_fb_width(), h = gr_fb_height();
  ui_set_color(4);
  // gr_fill takes two corners, not a width and a height; the second corner is exclusive.
  gr_fill(0, h - kButtonH, kButtonW, h);
  ui_set_color(2);
  gr_fill(w - kButtonW, h - kButtonH, w, h);
  if (left != nullptr) {
    ui_set_color(2);
    gr_text(18, h - 18, left);
  }
  if (right != nullptr) {
    ui_set_color(4);
    // w - 90 is the right box's left edge (w - 108) plus the same 18-pixel indent as on the left.
    gr_text(w - 90, h - 18, right);
  }
}

int ui_handle_button(const char* left, const char* right) {
  if (left != nullptr || right != nullptr) {
    ui_show_button(left, right);
    gr_flip();
  }
  return 0;
}

int _utf8_to_clen(const char* text, int n) {
  int i = 0;
  for (int c = 0; c < n && text[i] != '\0'; c++) {
    unsigned char b = (unsigned char)text[i];
    // Counts the bytes after the lead byte, one less than the length in utf8_count: 0xE4 gives 2.
    int extra = 0;
    if ((b & 0xC0) == 0xC0)
      while (extra < 6 && (b & (0x40 >> extra))) extra++;
    i++;
    // The terminator is checked at each byte, so a sequence cut off at the end of the text does
    // not carry i past it.
    for (int k = 0; k < extra && text[i] != '\0'; k++) i++;
  }
  return i;
}

int ui_show_text(int row, int col, const char* text) {
  if (text == nullptr) return row;
  int bytes = (int)strlen(text);
  int chars = utf8_count(text, bytes);
  int per_line = gr_fb_width() / kColWidth;
  // Byte and character counts differ only when the text has multi-byte characters, which may be
  // wider, so fewer go on a line: at a width of 1080, 50 instead of 60.
  if (bytes != chars) per_line -= 10;
  // Narrow test surfaces would otherwise give lines of no character.
  if (per_line < 1) per_line = 1;
  const char* p = text;
  while (*p != '\0') {
    int n = _utf8_to_clen(p, per_line);
    if (n <= 0) break;
    char line[256];
    // The copy is capped to leave room for the terminator. Fifty three-byte characters need 150
    // bytes and fit whole.
    int copy = n < (int)sizeof line - 1 ? n : (int)sizeof line - 1;
    memcpy(line, p, (size_t)copy);
    line[copy] = '\0';
    gr_text(kColWidth * col, kRowHeight * row + kRowBaseline, line);
    row++;
    p += n;
  }
  return row;
}

void ui_fill_locked(void) {
  ui_draw_lock();
  draw_background_locked(s_screen.background_icon);
  ui_draw_unlock();
}

void ui_draw_line_mid(int x1, int y1, int x2, int y2) {
  int dx = x2 - x1, dy = y2 - y1;
  int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  bool steep = ady > adx;
  // Steps from the end with the smaller coordinate on the stepping axis.
  if (steep ? dy < 0 : dx < 0) {
    // Swapping the ends and negating both differences keeps the slope and lets the loops below
    // count upward only.
    int t = x1;
    x1 = x2, x2 = t;
    t = y1;
    y1 = y2, y2 = t;
    dx = -dx, dy = -dy;
  }
  if (steep) {
    for (int y = y1 + 1; y <= y2; y++) {
      // From (0,0) to (2,4) y runs 1 to 4 and x becomes 0, 1, 1, 2. dy cannot be 0 here, because
      // steep means it is larger than |dx|.
      int x = x1 + (y - y1) * dx / dy;
      gr_fill(x, y, x + 1, y + 1);
    }
  } else {
    for (int x = x1 + 1; x <= x2; x++) {
      // dx is 0 here only when both ends are the same point; then the loop does not run, nothing
      // is divided and nothing is drawn.
      int y = y1 + (x - x1) * dy / dx;
      gr_fill(x, y, x + 1, y + 1);
    }
  }
}

void screen_testing_reset(void) {
  reset_state();
}

void screen_testing_backend(gr_backend* backend) {
  s_screen.testing_backend = backend;
}

}  // namespace brim

void test_result_init(void) {
  // The flag lets later calls skip opening the display again; screen_testing_reset clears it.
  if (!brim::s_screen.ui_ready) {
    brim::ui_init();
    brim::s_screen.ui_ready = true;
  }
  BLOGD("mmitest after ui_init");
  // ui_fill_locked reads background_icon under this same lock.
  ui_draw_lock();
  brim::s_screen.background_icon = nullptr;
  ui_draw_unlock();
}
