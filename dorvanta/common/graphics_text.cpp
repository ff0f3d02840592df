// Text of the graphics core: FreeType, loaded at run time from the system
// library with the system's CJK font, renders one glyph at a time under the
// glyph mutex; gr_text lays the glyphs out on one line and blends them in.
#include "common_log.h"
#include "graphics.h"

#include <platform/phone_root.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <dlfcn.h>
#include <pthread.h>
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
  // What text is drawn with when no size or mode is given; set and read
  // from any thread.
  std::atomic<int> font_size;
  std::atomic<int> render_mode;
};

static text_state s_text = {
    PTHREAD_MUTEX_INITIALIZER, NULL, {}, NULL, NULL, 0, -2, {0}, {0}};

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

// Renders under s_text.glyph_lock; leaves `glyph` empty on any failure.
static void render_locked(unsigned int code, int font_size, int render_mode,
                          gr_glyph* glyph) {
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
  FT_Glyph g;
  if (s_text.ft.Get_Glyph(slot, &g) != 0) return;
  if (s_text.ft.Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, NULL, 1) != 0) {
    s_text.ft.Done_Glyph(g);
    return;
  }
  FT_BitmapGlyph bg = (FT_BitmapGlyph)g;
  const FT_Bitmap* bm = &bg->bitmap;
  if (bm->rows == 0 || bm->width == 0 || bm->rows > 1000 || bm->width > 1000 ||
      bm->pixel_mode != FT_PIXEL_MODE_GRAY) {
    LOGE_FAIL_AS("freetype", "charcode=%d,map size=(%d,%d) error", (int)code,
                 (int)bm->width, (int)bm->rows);
  } else if ((glyph->bitmap = copy_bitmap(bm)) != NULL) {
    glyph->top = bg->top;
    glyph->rows = (int)bm->rows;
    glyph->left = bg->left;
    glyph->width = (int)bm->width;
  }
  s_text.ft.Done_Glyph(g);
}

void freetype_ex(unsigned int code, int font_size, int render_mode,
                 gr_glyph* glyph) {
  memset(glyph, 0, sizeof *glyph);
  pthread_mutex_lock(&s_text.glyph_lock);
  if (s_text.face != NULL) render_locked(code, font_size, render_mode, glyph);
  pthread_mutex_unlock(&s_text.glyph_lock);
}

void freetype(unsigned int code, gr_glyph* glyph) {
  freetype_ex(code, s_text.font_size, s_text.render_mode, glyph);
}

void freetype_free(gr_glyph* glyph) {
  free(glyph->bitmap);
  glyph->bitmap = NULL;
}
