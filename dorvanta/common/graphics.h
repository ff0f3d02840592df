// The graphics core shared by the test programs: one drawing surface, a
// current colour, fills, points, blits, a 180-degree turn, page flips through
// a display back end, and FreeType text from the system's CJK font.
// Pixels are 4 bytes; drawing writes bytes R, G, B at offsets 0, 1, 2.
#pragma once

#include <stdbool.h>
#include <stdint.h>

struct GRSurface {
  int width;
  int height;
  int row_bytes;
  int pixel_bytes;
  unsigned char* data;
};

// One display back end. init gives the first draw surface (or null), flip
// presents the drawn surface and gives the next, blank turns the display off
// (true) or on, exit releases everything the back end holds.
struct gr_backend {
  GRSurface* (*init)(gr_backend* backend);
  GRSurface* (*flip)(gr_backend* backend);
  void (*blank)(gr_backend* backend, bool blank);
  void (*exit)(gr_backend* backend);
};

// One rendered glyph: coverage bytes, rows x width, owned by the caller and
// released with freetype_free.
struct gr_glyph {
  int top;  // bitmap top above the baseline
  int rows;
  int left;  // left bearing
  int width;
  unsigned char* bitmap;
};

// Loads FreeType, reads the rotation, then takes the ADF back end or, when
// it gives no surface, the framebuffer. Returns 0, or -1 when no back end
// gives a surface (drawing then does nothing).
int gr_init(void);

// Uses `backend` as the display (its init gives the first surface); the
// step gr_init takes with the back end it chose. Returns 0 or -1.
int gr_init_backend(gr_backend* backend);

// Width and height of the draw surface; 0 without one.
int gr_fb_width(void);
int gr_fb_height(void);

void gr_color(unsigned char r, unsigned char g, unsigned char b,
              unsigned char a);
// Fills the draw surface with the current colour (a grey with one fill of
// every byte, so the fourth bytes too).
void gr_clear(void);
// Fills columns x1 .. x2-1 of rows y1 .. y2-1; nothing unless
// 0 <= x1 < width, 0 <= y1 < height, 1 <= x2 <= width, 1 <= y2 <= height.
void gr_fill(int x1, int y1, int x2, int y2);
// One pixel in the current colour; nothing outside the surface.
void gr_draw_point(int x, int y);
// Copies a w x h block of `source` at (sx, sy) to (dx, dy); nothing unless
// both blocks lie wholly inside their surfaces and the pixel sizes agree.
void gr_blit(GRSurface* source, int sx, int sy, int w, int h, int dx, int dy);
int gr_get_width(GRSurface* surface);
int gr_get_height(GRSurface* surface);

// While non-zero, flips keep drawing on the same buffer (no frame copy, no
// buffer change in the back ends), so strokes accumulate.
void gr_tp_flag(int flag);
// Presents the draw surface; the back end's next surface becomes the draw
// surface, starting as a copy of the frame just shown (unless the touch flag
// is set or it is the same buffer).
void gr_flip(void);
// For frames drawn off the main thread (camera previews): under the flip
// lock, `draw(surface, arg)` fills the draw surface, which is then presented
// with the touch flag set (the same buffer stays the draw surface, nothing
// is copied). Nothing without a back end.
void gr_present_frame(void (*draw)(GRSurface* surface, void* arg), void* arg);
gr_backend* gr_backend_get(void);
GRSurface* gr_draw_get(void);

// Writes `source` turned by 180 degrees into `destination` (same size,
// 4-byte pixels).
void gr_rotate_180(GRSurface* destination, GRSurface* source);

// Reads "ro.sf.hwrotation" once it holds a known value: 0 none, 1 90, 2 180,
// 3 270 degrees, -1 unknown (read again next time). Only 2 turns the picture.
int gr_initRotate(void);

// The touch flag and rotation as the back ends see them.
int gr_tp_flag_get(void);
int gr_rotate_get(void);

// Draws UTF-8 `text` on one line from x with its baseline at y, in the
// current colour, font size and render mode. Returns the rest of the text
// from the first character that did not fit, or null when all was drawn or
// the text is malformed.
const char* gr_text(int x, int y, const char* text);
// The same with an explicit pixel size and render mode, for callers that
// must not change what other threads draw with.
const char* gr_text_ex(int x, int y, const char* text, int font_size,
                       int render_mode);

// Blends `height` rows of `width` coverage bytes (`src_pitch` apart) into
// 4-byte pixels at `dst` (`dst_row_bytes` apart) in the current colour.
void text_blend(const unsigned char* src, int src_pitch, unsigned char* dst,
                int dst_row_bytes, int width, int height);

// Decodes one UTF-8 character of `text` (at most `length` bytes) into
// `out`. Returns the bytes used; 0 when the text ends inside the sequence; a
// negative value, the complement of the offending byte's index, for a bad
// continuation byte, an unknown lead byte or an over-long form.
int utf8towc(unsigned int* out, const unsigned char* text, int length);

// Bit 0 set: glyphs drawn from now on are emboldened.
void set_render_mode(int mode);
int get_render_mode(void);

// Loads "/system/lib/libft2.so" and the font face. Returns 1, -1 when the
// library loaded but the face did not, 0 when the library is missing.
int freetype_init(void);
// Sets the pixel size that text is drawn with.
void freetype_setsize(int pixels);
int freetype_getsize(void);
// Renders `code` at the current size and mode into `glyph`; an empty glyph
// (width, rows and top 0) when it cannot be rendered.
void freetype(unsigned int code, gr_glyph* glyph);
// The same with an explicit size and mode.
void freetype_ex(unsigned int code, int font_size, int render_mode,
                 gr_glyph* glyph);
void freetype_free(gr_glyph* glyph);
// Glyphs straight from the glyph cache, without a copy: between
// freetype_lock and freetype_unlock, freetype_glyph_locked gives the glyph
// (width 0 when it cannot be rendered), valid until the unlock.
void freetype_lock(void);
void freetype_unlock(void);
const gr_glyph* freetype_glyph_locked(unsigned int code, int font_size,
                                      int render_mode);
// The advance of one glyph (its bitmap width; 0 when it cannot be rendered).
int freetype_width(unsigned int code, int font_size, int render_mode);

// Width of `text` as gr_text would advance it at the current size.
int get_string_room_size(const char* text);

// The display back ends (ADF first, then the framebuffer).
gr_backend* open_adf(void);
gr_backend* open_fbdev(void);
