// One line of text: blanks advance by half the font size, each glyph by its
// bitmap width; what does not fit is handed back for the next line. The
// glyphs come from the glyph cache, under the glyph lock for the whole line.
#include "common_log.h"
#include "graphics.h"

#include <string.h>

// gr_text_ex under the glyph lock: the glyphs are blended straight from
// the glyph cache.
static const char* text_line_locked(GRSurface* s, int x, int y,
                                    const char* text, int font_size,
                                    int render_mode) {
  const unsigned char* p = (const unsigned char*)text;
  const unsigned char* end = p + strlen(text);
  bool placed = false;  // a character of this line was taken
  while (p < end) {
    if (*p < '!') {
      x += font_size / 2;
      p++;
      continue;
    }
    unsigned int code;
    int n = utf8towc(&code, p, (int)(end - p));
    if (n <= 0) {
      LOGE_FAIL_AS("gr_text", "utf8towc error, bytes=%d", n);
      return NULL;
    }
    const gr_glyph* g = freetype_glyph_locked(code, font_size, render_mode);
    if (g->width == 0) {
      LOGE_FAIL_AS("gr_text", "s=%s, (%d, %d, %d, %d)", text, g->top, g->rows,
                   g->left, g->width);
      p += n;
      continue;
    }
    int d = x + g->left, t = y - g->top;
    if (d + g->width >= s->width) {
      if (!placed) {
        // Not even the first character fits: handing it back would make the
        // caller try the same text on every following line.
        LOGE_AS("gr_text", "no room for the text at x = %d\n", x);
        return NULL;
      }
      LOGD_AS("gr_text", "more than 1 lines, return remain text\n");
      return (const char*)p;
    }
    if (d < 0 || t < 0 || t + g->rows > s->height) {
      LOGD_AS("gr_text",
              "char position: x = %d, y = %d, width = %d, height = %d\n", d, t,
              g->width, g->rows);
    } else {
      text_blend(g->bitmap, g->width,
                 s->data + (size_t)t * s->row_bytes + (size_t)d * 4,
                 s->row_bytes, g->width, g->rows);
    }
    x = d + g->width;
    placed = true;
    p += n;
  }
  return NULL;
}

const char* gr_text_ex(int x, int y, const char* text, int font_size,
                       int render_mode) {
  GRSurface* s = gr_draw_get();
  if (text == NULL || s == NULL) return NULL;
  freetype_lock();
  const char* rest = text_line_locked(s, x, y, text, font_size, render_mode);
  freetype_unlock();
  return rest;
}

const char* gr_text(int x, int y, const char* text) {
  return gr_text_ex(x, y, text, freetype_getsize(), get_render_mode());
}

int get_string_room_size(const char* text) {
  if (text == NULL) return 0;
  int size = freetype_getsize(), mode = get_render_mode(), width = 0;
  const unsigned char* p = (const unsigned char*)text;
  const unsigned char* end = p + strlen(text);
  while (p < end) {
    if (*p < '!') {
      width += size / 2;
      p++;
      continue;
    }
    unsigned int code;
    int n = utf8towc(&code, p, (int)(end - p));
    if (n <= 0) break;
    width += freetype_width(code, size, mode);
    p += n;
  }
  return width;
}
