// Text of the graphics core: FreeType, loaded at run time from the system
// library with the system's CJK font, renders one glyph at a time under the
// glyph mutex into a bounded cache of coverage bitmaps, so text drawn again
// is not rendered again; gr_text lays the glyphs out on one line and blends
// them in.
#include "common_log.h"
#include "graphics.h"

#include <platform/phone_root.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <atomic>

static const char kFreetypeLibrary[] = "/system/lib/libft2.so";
static const char kFontFile[] = "/system/fonts/NotoSansCJK-Regular.ttc";
static const int kFontFaceIndex = 2;

struct freetype_api {
  FT_Error (*Init_FreeType)(FT_Library*);
  FT_Error (*New_Face)(FT_Library, const char*, FT_Long, FT_Face*);
  FT_Error (*Set_Char_Size)(FT_Face, FT_F26Dot6, FT_F26Dot6, FT_UInt, FT_UInt);
  FT_Error (*Set_Pixel_Sizes)(FT_Face, FT_UInt, FT_UInt);
  FT_Error (*Load_Glyph)(FT_Face, FT_UInt, FT_Int32);
  FT_Error (*Outline_Embolden)(FT_Outline*, FT_Pos);
  FT_UInt (*Get_Char_Index)(FT_Face, FT_ULong);
  FT_Error (*Get_Glyph)(FT_GlyphSlot, FT_Glyph*);
  void (*Done_Glyph)(FT_Glyph);
  FT_Error (*Done_Face)(FT_Face);
  FT_Error (*Glyph_To_Bitmap)(FT_Glyph*, FT_Render_Mode, FT_Vector*, FT_Bool);
  FT_Error (*Render_Glyph)(FT_GlyphSlot, FT_Render_Mode);  // optional
};

// Rendered glyphs kept for redraws, keyed by pixel size, render mode and
// character (there is one face): a direct-mapped table, bounded in slots
// and in bitmap bytes (it is emptied when the bytes would pass the bound).
static const int kGlyphSlots = 1024;
static const size_t kGlyphCacheBytes = 8u << 20;

struct cached_glyph {
  unsigned int code;
  int size;
  int mode;
  gr_glyph glyph;  // bitmap NULL: the slot is empty
};

// FreeType state, loaded once for the life of the process (no reset). The
// face is used only under glyph_lock, which also guards face_size.
struct text_state {
  pthread_mutex_t glyph_lock;
  void* library_handle;
  freetype_api ft;
  FT_Library library;
  FT_Face face;
  int face_size;    // pixel size last applied to the face
  int init_result;  // -2 until freetype_init ran
  // Under glyph_lock.
  cached_glyph cache[kGlyphSlots];
  size_t cache_bytes;
  bool cache_off;     // every glyph rendered again (measurements)
  gr_glyph rendered;  // a glyph rendered while the cache is off
  gr_glyph no_glyph;  // what a glyph that cannot be rendered gives
  // What text is drawn with when no size or mode is given; set and read
  // from any thread.
  std::atomic<int> font_size;
  std::atomic<int> render_mode;
};

static text_state s_text = {PTHREAD_MUTEX_INITIALIZER,
                            NULL,
                            {},
                            NULL,
                            NULL,
                            0,
                            -2,
                            {},
                            0,
                            false,
                            {},
                            {},
                            {0},
                            {0}};

void set_render_mode(int mode) {
  s_text.render_mode = mode;
}
int get_render_mode(void) {
  return s_text.render_mode;
}
int freetype_getsize(void) {
  return s_text.font_size;
}

static bool resolve_api(void* h) {
  struct {
    void** slot;
    const char* name;
  } symbols[] = {
      {(void**)&s_text.ft.Init_FreeType, "FT_Init_FreeType"},
      {(void**)&s_text.ft.New_Face, "FT_New_Face"},
      {(void**)&s_text.ft.Set_Char_Size, "FT_Set_Char_Size"},
      {(void**)&s_text.ft.Set_Pixel_Sizes, "FT_Set_Pixel_Sizes"},
      {(void**)&s_text.ft.Load_Glyph, "FT_Load_Glyph"},
      {(void**)&s_text.ft.Get_Char_Index, "FT_Get_Char_Index"},
      {(void**)&s_text.ft.Get_Glyph, "FT_Get_Glyph"},
      {(void**)&s_text.ft.Done_Glyph, "FT_Done_Glyph"},
      {(void**)&s_text.ft.Done_Face, "FT_Done_Face"},
      {(void**)&s_text.ft.Glyph_To_Bitmap, "FT_Glyph_To_Bitmap"},
  };
  for (auto& s : symbols) {
    *s.slot = dlsym(h, s.name);
    if (*s.slot == NULL) {
      LOGE("%s: fail dlsym %s\n", __func__, s.name);
      return false;
    }
  }
  // Emboldening is optional: without it bold text is drawn plain.
  *(void**)&s_text.ft.Outline_Embolden = dlsym(h, "FT_Outline_Embolden");
  // Rendering straight from the glyph slot saves a copy of the glyph; a
  // library without it renders through a glyph object.
  *(void**)&s_text.ft.Render_Glyph = dlsym(h, "FT_Render_Glyph");
  return true;
}

static int load_freetype(void) {
  s_text.library_handle =
      dlopen(phone_path(kFreetypeLibrary), RTLD_NOW | RTLD_LOCAL);
  if (s_text.library_handle == NULL) {
    LOGE_FAIL_AS("freetype_init", "fail dlopen %s", kFreetypeLibrary);
    return 0;
  }
  if (!resolve_api(s_text.library_handle)) return 0;
  LOGD_AS("freetype_init", "do FT_Init_FreeType\n");
  if (s_text.ft.Init_FreeType(&s_text.library) != 0) {
    LOGE_FAIL_AS("freetype_init", "Init Library error");
    return -1;
  }
  LOGD_AS("freetype_init", "do FT_New_Face\n");
  FT_Error err = s_text.ft.New_Face(s_text.library, phone_path(kFontFile),
                                    kFontFaceIndex, &s_text.face);
  if (err == 0) {
    LOGD_AS("freetype_init", "total face nums = %d\n",
            (int)s_text.face->num_faces);
    return 1;
  }
  if (err == FT_Err_Unknown_File_Format)
    LOGE_FAIL_AS("freetype_init", "unsupport format");
  else
    LOGE_FAIL_AS("freetype_init", "New_Face error");
  s_text.face = NULL;
  return -1;
}

int freetype_init(void) {
  pthread_mutex_lock(&s_text.glyph_lock);
  if (s_text.init_result == -2) s_text.init_result = load_freetype();
  int result = s_text.init_result;
  pthread_mutex_unlock(&s_text.glyph_lock);
  return result;
}

// Applies `pixels` to the face; under s_text.glyph_lock. False when it cannot.
static bool apply_size(int pixels) {
  if (s_text.face == NULL || pixels <= 0) return false;
  if (pixels == s_text.face_size) return true;
  if (s_text.ft.Set_Pixel_Sizes(s_text.face, (FT_UInt)pixels, 0) != 0)
    return false;
  s_text.face_size = pixels;
  return true;
}

void freetype_setsize(int pixels) {
  s_text.font_size = pixels;
  pthread_mutex_lock(&s_text.glyph_lock);
  if (s_text.face == NULL)
    LOGE_FAIL("do FT_Set_Char_Size error, pFTFace is NULL");
  else if (apply_size(pixels))
    LOGD("%s: set font size = %d\n", __func__, pixels);
  pthread_mutex_unlock(&s_text.glyph_lock);
}

// Copies the rendered coverage rows into a new buffer of rows x width
// bytes; rows of the FreeType bitmap are `pitch` bytes apart (negative:
// stored bottom row first).
static unsigned char* copy_bitmap(const FT_Bitmap* bm) {
  int rows = (int)bm->rows, width = (int)bm->width, pitch = bm->pitch;
  unsigned char* out = (unsigned char*)malloc((size_t)rows * width);
  if (out == NULL) return NULL;
  int step = pitch < 0 ? -pitch : pitch;
  for (int r = 0; r < rows; r++) {
    const unsigned char* src =
        bm->buffer + (size_t)(pitch < 0 ? rows - 1 - r : r) * step;
    memcpy(out + (size_t)r * width, src, (size_t)width);
  }
  return out;
}

// Takes the coverage of `bm` into `glyph` when it is a usable bitmap;
// logs and leaves `glyph` empty otherwise.
static void take_bitmap(unsigned int code, const FT_Bitmap* bm, int top,
                        int left, gr_glyph* glyph) {
  if (bm->rows == 0 || bm->width == 0 || bm->rows > 1000 || bm->width > 1000 ||
      bm->pixel_mode != FT_PIXEL_MODE_GRAY) {
    LOGE_FAIL_AS("freetype", "charcode=%d,map size=(%d,%d) error", (int)code,
                 (int)bm->width, (int)bm->rows);
  } else if ((glyph->bitmap = copy_bitmap(bm)) != NULL) {
    glyph->top = top;
    glyph->rows = (int)bm->rows;
    glyph->left = left;
    glyph->width = (int)bm->width;
  }
}

// Renders under s_text.glyph_lock; leaves `glyph` empty on any failure.
static void render_locked(unsigned int code, int font_size, int render_mode,
                          gr_glyph* glyph) {
  memset(glyph, 0, sizeof *glyph);
  if (!apply_size(font_size)) return;
  FT_Error err = s_text.ft.Load_Glyph(
      s_text.face, s_text.ft.Get_Char_Index(s_text.face, code),
      FT_LOAD_DEFAULT);
  if (err != 0) {
    // The slot still holds the previous glyph: nothing is drawn for this one.
    LOGE_FAIL_AS("freetype", "Load_Glyph error, err = %d", err);
    return;
  }
  FT_GlyphSlot slot = s_text.face->glyph;
  if ((render_mode & 1) && s_text.ft.Outline_Embolden &&
      slot->format == FT_GLYPH_FORMAT_OUTLINE)
    s_text.ft.Outline_Embolden(&slot->outline, font_size * 4);
  if (s_text.ft.Render_Glyph) {
    if (s_text.ft.Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
    take_bitmap(code, &slot->bitmap, slot->bitmap_top, slot->bitmap_left,
                glyph);
    return;
  }
  FT_Glyph g;
  if (s_text.ft.Get_Glyph(slot, &g) != 0) return;
  if (s_text.ft.Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, NULL, 1) != 0) {
    s_text.ft.Done_Glyph(g);
    return;
  }
  FT_BitmapGlyph bg = (FT_BitmapGlyph)g;
  take_bitmap(code, &bg->bitmap, bg->top, bg->left, glyph);
  s_text.ft.Done_Glyph(g);
}

static size_t bitmap_bytes(const gr_glyph* g) {
  return (size_t)g->rows * (size_t)g->width;
}

static void cache_clear_locked(void) {
  for (cached_glyph& e : s_text.cache) {
    free(e.glyph.bitmap);
    e = cached_glyph{};
  }
  s_text.cache_bytes = 0;
}

// The glyph of `code` at `size` and `mode`, from the cache or rendered into
// it; a glyph of width 0 when it cannot be rendered (not kept, so its
// failure is logged each time, as on every draw before). Under glyph_lock;
// valid until the lock is released.
static const gr_glyph* glyph_locked(unsigned int code, int size, int mode) {
  if (s_text.face == NULL) return &s_text.no_glyph;
  if (s_text.cache_off) {
    free(s_text.rendered.bitmap);
    render_locked(code, size, mode, &s_text.rendered);
    return s_text.rendered.width ? &s_text.rendered : &s_text.no_glyph;
  }
  uint32_t h = code * 2654435761u ^ (uint32_t)size * 40503u ^ (uint32_t)mode;
  cached_glyph* e = &s_text.cache[(h ^ (h >> 16)) % kGlyphSlots];
  if (e->glyph.bitmap && e->code == code && e->size == size && e->mode == mode)
    return &e->glyph;
  gr_glyph g;
  render_locked(code, size, mode, &g);
  if (g.width == 0) return &s_text.no_glyph;
  if (e->glyph.bitmap) {
    s_text.cache_bytes -= bitmap_bytes(&e->glyph);
    free(e->glyph.bitmap);
    e->glyph = gr_glyph{};
  }
  if (s_text.cache_bytes + bitmap_bytes(&g) > kGlyphCacheBytes)
    cache_clear_locked();
  e->code = code;
  e->size = size;
  e->mode = mode;
  e->glyph = g;
  s_text.cache_bytes += bitmap_bytes(&g);
  return &e->glyph;
}

void freetype_lock(void) {
  pthread_mutex_lock(&s_text.glyph_lock);
}

void freetype_unlock(void) {
  pthread_mutex_unlock(&s_text.glyph_lock);
}

const gr_glyph* freetype_glyph_locked(unsigned int code, int font_size,
                                      int render_mode) {
  return glyph_locked(code, font_size, render_mode);
}

int freetype_width(unsigned int code, int font_size, int render_mode) {
  pthread_mutex_lock(&s_text.glyph_lock);
  int width = glyph_locked(code, font_size, render_mode)->width;
  pthread_mutex_unlock(&s_text.glyph_lock);
  return width;
}

void freetype_ex(unsigned int code, int font_size, int render_mode,
                 gr_glyph* glyph) {
  memset(glyph, 0, sizeof *glyph);
  pthread_mutex_lock(&s_text.glyph_lock);
  const gr_glyph* g = glyph_locked(code, font_size, render_mode);
  if (g->width) {
    size_t bytes = bitmap_bytes(g);
    unsigned char* copy = (unsigned char*)malloc(bytes);
    if (copy) {
      memcpy(copy, g->bitmap, bytes);
      *glyph = *g;
      glyph->bitmap = copy;
    }
  }
  pthread_mutex_unlock(&s_text.glyph_lock);
}

void freetype(unsigned int code, gr_glyph* glyph) {
  freetype_ex(code, s_text.font_size, s_text.render_mode, glyph);
}

void freetype_free(gr_glyph* glyph) {
  free(glyph->bitmap);
  glyph->bitmap = NULL;
}

void freetype_testing_cache(bool on) {
  pthread_mutex_lock(&s_text.glyph_lock);
  cache_clear_locked();
  free(s_text.rendered.bitmap);
  s_text.rendered = gr_glyph{};
  s_text.cache_off = !on;
  pthread_mutex_unlock(&s_text.glyph_lock);
}

size_t freetype_testing_cache_bytes(void) {
  pthread_mutex_lock(&s_text.glyph_lock);
  size_t bytes = s_text.cache_bytes;
  pthread_mutex_unlock(&s_text.glyph_lock);
  return bytes;
}
