// phone-display-demo [OUT.png]: starts the graphics on the simulated phone
// at $PHONE_ROOT (ADF first, then the framebuffer), draws a grey clear,
// coloured fills and Chinese text, flips, and writes the frame on display
// as a PNG (by default "<root>/host/screenshots/display-demo.png").
#include "graphics.h"

#include <devices/sim_devices.h>
#include <platform/file_create.h>
#include <platform/phone_root.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char* const kLines[] = {
    "\xE5\xB7\xA5\xE5\x8E\x82\xE6\xB5\x8B\xE8\xAF\x95",  // 工厂测试
    "\xE5\xB1\x8F\xE5\xB9\x95\xE6\x98\xBE\xE7\xA4\xBA\xE6\xAD\xA3\xE5\xB8"
    "\xB8",  // 屏幕显示正常
};

static void draw_bars(int w, int h, int top, int bar) {
  const unsigned char colours[][3] = {
      {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  int each = w / 4;
  for (int i = 0; i < 4; i++) {
    gr_color(colours[i][0], colours[i][1], colours[i][2], 255);
    gr_fill(i * each, top, i == 3 ? w : (i + 1) * each,
            top + bar < h ? top + bar : h);
  }
}

static void draw_demo(void) {
  int w = gr_fb_width(), h = gr_fb_height(), size = w / 20 > 8 ? w / 20 : 8;
  freetype_setsize(size);
  gr_color(64, 64, 64, 255);  // grey: one fill of the whole buffer
  gr_clear();
  int title = size * 2;
  gr_color(0, 80, 160, 255);
  gr_fill(0, 0, w, title);
  gr_color(255, 255, 255, 255);
  set_render_mode(1);
  gr_text(size / 2, (title + size) / 2, kLines[0]);
  set_render_mode(0);
  draw_bars(w, h, title + size, size * 3);
  gr_color(255, 255, 255, 255);
  char size_line[64];
  snprintf(size_line, sizeof size_line, "LCD %d x %d", w, h);
  gr_text(size / 2, title + size * 6, kLines[1]);
  gr_text(size / 2, title + size * 8, size_line);
  gr_color(0, 255, 0, 128);  // half-transparent green over the bars
  gr_fill(0, title + size * 2, w, title + size * 3);
  gr_flip();
}

int main(int argc, char** argv) {
  char out[PATH_MAX * 2] = "", cwd[PATH_MAX];
  if (argc > 1 && argv[1][0] == '/')
    snprintf(out, sizeof out, "%s", argv[1]);
  else if (argc > 1 && getcwd(cwd, sizeof cwd))
    snprintf(out, sizeof out, "%s/%s", cwd, argv[1]);
  phone_root_init_laid_out("phone-display-demo");
  if (out[0] == '\0') {
    phone_mkdir_mode("/host/screenshots", 0755);
    snprintf(out, sizeof out, "%s",
             phone_path("/host/screenshots/display-demo.png"));
  }
  if (gr_init() != 0) {
    fprintf(stderr, "phone-display-demo: no display device under %s\n",
            phone_root());
    return 1;
  }
  draw_demo();
  if (sim_screenshot(out) != 0) {
    fprintf(stderr, "phone-display-demo: cannot write the screenshot %s\n",
            out);
    return 1;
  }
  printf("display demo: %d x %d, screenshot %s\n", gr_fb_width(),
         gr_fb_height(), out);
  return 0;
}
