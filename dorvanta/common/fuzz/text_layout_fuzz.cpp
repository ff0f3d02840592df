// Text layout with the system's FreeType and CJK font on a small memory
// display: any UTF-8 (or not) text drawn at any position, size and render
// mode, line by line as far as it goes, wrapped by the text UI, and
// measured.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "font_root.h"
#include "fuzz_support.h"
#include "graphics.h"
#include "memory_backend.h"
#include "scratch_root.h"
#include "text_ui.h"
#include "ui_geometry.h"

namespace {

memory_backend g_display;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_logs();
  if (!link_fonts(fuzz_root())) abort();
  if (freetype_init() != 1) abort();
  memory_backend_setup(&g_display, 240, 320, 0, 1);
  if (gr_init_backend(&g_display.base) != 0) abort();
  ui_geometry_set(240, 320);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  // Sizes a caller may choose (the UI's own are 16 to 48 pixels).
  int font_size = 1 + in.u8() % 96;
  int mode = in.u8() & 1;
  int x = in.range(-64, 300), y = in.range(-64, 400);
  int row = in.range(0, 16), col = in.range(0, 16);
  std::string text = in.bytes(in.left() < 512 ? in.left() : 512);
  const char* rest = text.c_str();
  // As a caller lays a long text out: one line after the other.
  for (int line = 0; rest != NULL && line < 64; line++) {
    const char* next =
        gr_text_ex(x, y + line * font_size, rest, font_size, mode);
    if (next != NULL && (next <= rest || next > text.c_str() + text.size()))
      abort();
    rest = next;
  }
  freetype_setsize(font_size);
  set_render_mode(mode);
  get_string_room_size(text.c_str());
  ui_text_width(text.c_str(), font_size);
  // The text UI takes at most 255 bytes.
  ui_show_text(row, col, text.substr(0, 255).c_str());
  return 0;
}
