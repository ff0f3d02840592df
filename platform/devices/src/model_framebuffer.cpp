// Simulated framebuffer "/dev/graphics/fb0": the node is a plain file whose
// bytes are the video memory (so mmap is real); the screen information comes
// from "<root>/host/devices/fb0.conf"; pans and blanks are logged to fb0.log,
// the pan offset kept in fb0.state, and each pan publishes the page shown.
#include "device_model.h"
#include "sim_files.h"

#include <devices/sim_devices.h>
#include <platform/root_files.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// The phone's control numbers, kept literally.
static const unsigned long kGetVar = 0x4600, kPutVar = 0x4601, kGetFix = 0x4602,
                           kBlank = 0x4611;

static const char kNode[] = "/dev/graphics/fb0";
static const char kConf[] = SIM_DEVICES_DIR "/fb0.conf";
static const char kState[] = SIM_DEVICES_DIR "/fb0.state";
static const char kLog[] = SIM_DEVICES_DIR "/fb0.log";

// Per-open state: fb_open allocates it and hangs it on file->priv, and fb_release frees it. The
// configuration in it is a snapshot, so an edit of fb0.conf shows only in later opens, whereas the
// pan offset is read from fb0.state whenever it is needed.
struct fb_model {
  struct sim_fb_config cfg;
};

// A word missing from the configuration takes the default given here, so an empty text describes a
// 720x1280 screen of 32 bits with two pages.
static void read_config(struct sim_fb_config* cfg) {
  char text[512] = "";
  sim_read_file(kConf, text, sizeof text);
  cfg->xres = (int)sim_word_long(text, "xres", 720);
  cfg->yres = (int)sim_word_long(text, "yres", 1280);
  cfg->bpp = (int)sim_word_long(text, "bpp", 32);
  cfg->pages = (int)sim_word_long(text, "pages", 2);
  cfg->line_length = (int)sim_word_long(text, "line_length", 0);
  // A missing, zero or negative line length means rows without padding: 720 pixels * 32 bits / 8 =
  // 2880 bytes.
  if (cfg->line_length <= 0) cfg->line_length = cfg->xres * cfg->bpp / 8;
  cfg->fail_get = (int)sim_word_long(text, "fail_get", 0);
  cfg->fail_put = (int)sim_word_long(text, "fail_put", 0);
  cfg->fail_blank = (int)sim_word_long(text, "fail_blank", 0);
}

static long current_yoffset(void);

static int fb_match(const char* phone_path, unsigned ids[3]) {
  (void)ids;
  return strcmp(phone_path, kNode) == 0;
}

static int fb_open(struct phone_dev_file* file, const char* host_path,
                   int flags) {
  struct fb_model* m = (struct fb_model*)calloc(1, sizeof *m);
  if (m == NULL) {
    errno = ENOMEM;
    return -1;
  }
  read_config(&m->cfg);
  int fd = phone_open_regular(host_path, flags, 0);
  if (fd < 0) {
    free(m);
    return -1;
  }
  // Set only once the open has succeeded; the failure path above has already freed the model.
  file->priv = m;
  // The display shows the page at the pan offset whether or not anyone pans,
  // so a writer's open already puts this device on display.
  if ((flags & O_ACCMODE) != O_RDONLY) {
    const struct sim_fb_config* c = &m->cfg;
    sim_display_publish(kNode, current_yoffset() * c->line_length, c->xres,
                        c->yres, c->line_length, c->bpp / 8);
  }
  return fd;
}

// Yields the row last stored by pan(), or 0 when none is stored. Since it lives in a file, the
// offset outlasts the descriptor that set it.
static long current_yoffset(void) {
  char text[128] = "";
  sim_read_file(kState, text, sizeof text);
  return sim_word_long(text, "yoffset", 0);
}

static void fill_var(const struct sim_fb_config* c,
                     struct fb_var_screeninfo* vi) {
  memset(vi, 0, sizeof *vi);
  vi->xres = vi->xres_virtual = (uint32_t)c->xres;
  vi->yres = (uint32_t)c->yres;
  vi->yres_virtual = (uint32_t)(c->yres * c->pages);
  vi->yoffset = (uint32_t)current_yoffset();
  vi->bits_per_pixel = (uint32_t)c->bpp;
  // 16 bits means 5-6-5 with red in the top bits. Every other depth gets four 8-bit channels with
  // red lowest and alpha in bits 24 to 31.
  if (c->bpp == 16) {
    vi->red = {11, 5, 0};
    vi->green = {5, 6, 0};
    vi->blue = {0, 5, 0};
  } else {
    vi->red = {0, 8, 0};
    vi->green = {8, 8, 0};
    vi->blue = {16, 8, 0};
    vi->transp = {24, 8, 0};
  }
}

static void fill_fix(const struct sim_fb_config* c,
                     struct fb_fix_screeninfo* fi) {
  memset(fi, 0, sizeof *fi);
  snprintf(fi->id, sizeof fi->id, "sim-fb");
  // The size covers all pages, padding included: 2880 * 1280 * 2 = 7372800 bytes with the
  // defaults.
  fi->smem_len = (uint32_t)(c->line_length * c->yres * c->pages);
  fi->type = FB_TYPE_PACKED_PIXELS;
  fi->visual = FB_VISUAL_TRUECOLOR;
  fi->ypanstep = 1;
  fi->line_length = (uint32_t)c->line_length;
}

static int fail(int err) {
  errno = err;
  return -1;
}

// Takes only yoffset and bits_per_pixel from the caller. The depth is just recorded; the geometry
// published stays that of the configuration.
static int pan(const struct sim_fb_config* c,
               const struct fb_var_screeninfo* vi) {
  // The whole visible page must lie within the virtual height. With two pages of 1280 rows, offset
  // 1280 passes (2560 rows) and 1281 gives EINVAL.
  if (vi->yoffset + (uint32_t)c->yres > (uint32_t)(c->yres * c->pages))
    return fail(EINVAL);
  char state[128];
  snprintf(state, sizeof state, "yoffset=%u bpp=%u\n", vi->yoffset,
           vi->bits_per_pixel);
  // Stored so that the next kGetVar, and the next open for writing, start from this offset.
  sim_write_file(kState, state);
  sim_log_line(kLog, "pan %u bpp %u", vi->yoffset, vi->bits_per_pixel);
  // The display takes a byte offset, not a row: 1280 * 2880 = 3686400 for the second default page.
  sim_display_publish(kNode, (long)vi->yoffset * c->line_length, c->xres,
                      c->yres, c->line_length, c->bpp / 8);
  return 0;
}

static int fb_ioctl(struct phone_dev_file* file, unsigned long request,
                    void* arg) {
  const struct sim_fb_config* c = &((struct fb_model*)file->priv)->cfg;
  if (request == kGetVar || request == kGetFix) {
    // A nonzero fail_ word is itself the errno returned, and it wins over the NULL check.
    if (c->fail_get) return fail(c->fail_get);
    if (arg == NULL) return fail(EFAULT);
    if (request == kGetVar)
      fill_var(c, (struct fb_var_screeninfo*)arg);
    else
      fill_fix(c, (struct fb_fix_screeninfo*)arg);
    return 0;
  }
  if (request == kPutVar) {
    if (c->fail_put) return fail(c->fail_put);
    if (arg == NULL) return fail(EFAULT);
    return pan(c, (const struct fb_var_screeninfo*)arg);
  }
  if (request == kBlank) {
    if (c->fail_blank) return fail(c->fail_blank);
    // The blank level travels in the pointer itself, so NULL is simply level 0 and must not be
    // refused.
    sim_log_line(kLog, "blank %lu", (unsigned long)(uintptr_t)arg);
    return 0;
  }
  return fail(ENOTTY);
}

static void fb_release(struct phone_dev_file* file) {
  free(file->priv);
}

const struct phone_dev_model phone_dev_framebuffer_model = {
    "framebuffer", fb_match, fb_open, fb_ioctl, fb_release, NULL, NULL,
};
