// The framebuffer display back end over "/dev/graphics/fb0": two pages of
// the mapped video memory when it holds them (page flips by pan), otherwise
// one page shown from an in-memory draw surface copied in at each flip. A
// display turned by 180 degrees is drawn upright in memory and turned into
// the page at each flip.
#include "graphics.h"

#include <devices/device_seam.h>

#include <fcntl.h>
#include <linux/fb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

// The phone's control numbers, kept literally.
static const unsigned long kFbGetVar = 0x4600, kFbPutVar = 0x4601,
                           kFbGetFix = 0x4602, kFbBlank = 0x4611;
static const uintptr_t kFbBlankPowerdown = 4, kFbBlankUnblank = 0;

struct fbdev_state {
  gr_backend base;
  int fd;                // "/dev/graphics/fb0", -1 when closed
  fb_var_screeninfo vi;  // written back at each page change
  GRSurface pages[2];    // the pages of the mapped memory
  bool double_buffered;
  bool in_memory;        // draw is malloc'ed: single buffered or turned
  GRSurface* draw;       // a page, or malloc'ed (in_memory)
  int displayed_buffer;  // the page to draw into next
  int shown_page;        // the page on display
};

static GRSurface* fbdev_init(gr_backend* backend);
static GRSurface* fbdev_flip(gr_backend* backend);
static void fbdev_blank(gr_backend* backend, bool blank);
static void fbdev_exit(gr_backend* backend);

static fbdev_state s_fbdev = {{fbdev_init, fbdev_flip, fbdev_blank, fbdev_exit},
                              -1,
                              {},
                              {},
                              false,
                              false,
                              NULL,
                              0,
                              0};

gr_backend* open_fbdev(void) {
  return &s_fbdev.base;
}

static void set_displayed_framebuffer(fbdev_state* fb, int page) {
  if (page < 0 || page > 1 || !fb->double_buffered) return;
  fb->vi.yoffset = (uint32_t)(page * fb->pages[0].height);
  fb->vi.bits_per_pixel = (uint32_t)(fb->pages[0].pixel_bytes * 8);
  if (phone_dev_ioctl(fb->fd, kFbPutVar, &fb->vi) < 0)
    perror("active fb swap failed");
  fb->shown_page = page;
  if (!gr_tp_flag_get()) fb->displayed_buffer = 1 - page;
}

static void fbdev_blank(gr_backend* backend, bool blank) {
  fbdev_state* fb = (fbdev_state*)backend;
  void* level = (void*)(blank ? kFbBlankPowerdown : kFbBlankUnblank);
  if (phone_dev_ioctl(fb->fd, kFbBlank, level) < 0) perror("ioctl(): blank");
}

static GRSurface* fail_init(fbdev_state* fb, const char* message) {
  if (message) perror(message);
  phone_dev_close(fb->fd);
  fb->fd = -1;
  return NULL;
}

// The screen the primitives can draw: 4-byte pixels, rows that hold the
// visible width, and memory that holds at least one page.
static const char* unusable_screen(const fb_fix_screeninfo* fi,
                                   const fb_var_screeninfo* vi) {
  if (vi->bits_per_pixel != 32) return "only 32 bits per pixel are drawn";
  if (vi->xres == 0 || vi->yres == 0 || fi->line_length < vi->xres * 4)
    return "rows too short";
  if ((uint64_t)fi->smem_len < (uint64_t)fi->line_length * vi->yres)
    return "memory below one page";
  return NULL;
}

static GRSurface* fbdev_init(gr_backend* backend) {
  fbdev_state* fb = (fbdev_state*)backend;
  fb->fd = phone_dev_open("/dev/graphics/fb0", O_RDWR);
  if (fb->fd < 0) {
    perror("cannot open fb0");
    return NULL;
  }
  fb_fix_screeninfo fi;
  if (phone_dev_ioctl(fb->fd, kFbGetFix, &fi) < 0 ||
      phone_dev_ioctl(fb->fd, kFbGetVar, &fb->vi) < 0)
    return fail_init(fb, "failed to get fb0 info");
  const fb_var_screeninfo& vi = fb->vi;
  printf(
      "fb0 reports (possibly inaccurate):\n"
      "  vi.bits_per_pixel = %d\n"
      "  vi.red.offset   = %3d   .length = %3d\n"
      "  vi.green.offset = %3d   .length = %3d\n"
      "  vi.blue.offset  = %3d   .length = %3d\n",
      vi.bits_per_pixel, vi.red.offset, vi.red.length, vi.green.offset,
      vi.green.length, vi.blue.offset, vi.blue.length);
  if (const char* why = unusable_screen(&fi, &vi)) {
    fprintf(stderr,
            "fb0 refused: %s (%d bits per pixel, %u-byte rows, %u bytes)\n",
            why, vi.bits_per_pixel, fi.line_length, fi.smem_len);
    return fail_init(fb, NULL);
  }
  void* bits = phone_dev_mmap(NULL, fi.smem_len, PROT_READ | PROT_WRITE,
                              MAP_SHARED, fb->fd, 0);
  if (bits == MAP_FAILED) return fail_init(fb, "failed to mmap framebuffer");
  memset(bits, 0, fi.smem_len);

  size_t page_len = (size_t)fi.line_length * vi.yres;
  fb->pages[0] = {(int)vi.xres, (int)vi.yres, (int)fi.line_length,
                  (int)vi.bits_per_pixel / 8, (unsigned char*)bits};
  memset(fb->pages[0].data, 0, page_len);
  fb->double_buffered = (uint64_t)fi.smem_len >= 2 * (uint64_t)page_len;
  fb->in_memory = !fb->double_buffered || gr_rotate_get() == 2;
  fb->shown_page = 0;
  if (fb->double_buffered) {
    fb->pages[1] = fb->pages[0];
    fb->pages[1].data = fb->pages[0].data + page_len;
    fb->draw = &fb->pages[1];
  }
  if (fb->in_memory) {
    fb->draw = (GRSurface*)malloc(sizeof(GRSurface));
    if (fb->draw) {
      *fb->draw = fb->pages[0];
      fb->draw->data = (unsigned char*)malloc(page_len);
    }
    if (fb->draw == NULL || fb->draw->data == NULL) {
      free(fb->draw);
      fb->draw = NULL;
      phone_dev_munmap(bits, fi.smem_len);
      return fail_init(fb, "failed to allocate in-memory surface");
    }
  }
  memset(fb->draw->data, 0, page_len);
  set_displayed_framebuffer(fb, 0);
  printf("framebuffer: %d (%d x %d)\n", fb->fd, fb->draw->width,
         fb->draw->height);
  fbdev_blank(backend, true);
  fbdev_blank(backend, false);
  return fb->draw;
}

// Turned by 180 degrees: the upright drawing goes into the next page (the
// page on display while touch drawing holds it), which is then shown.
static void flip_turned(fbdev_state* fb) {
  int page = !fb->double_buffered ? 0
             : gr_tp_flag_get()   ? fb->shown_page
                                  : 1 - fb->shown_page;
  gr_rotate_180(&fb->pages[page], fb->draw);
  set_displayed_framebuffer(fb, page);
}

static GRSurface* fbdev_flip(gr_backend* backend) {
  fbdev_state* fb = (fbdev_state*)backend;
  if (gr_rotate_get() == 2 && fb->in_memory) {
    flip_turned(fb);
  } else if (fb->double_buffered) {
    int drawn = fb->draw == &fb->pages[0] ? 0 : 1;
    if (!gr_tp_flag_get()) fb->draw = &fb->pages[1 - drawn];
    set_displayed_framebuffer(fb, drawn);
  } else {
    memcpy(fb->pages[0].data, fb->draw->data,
           (size_t)fb->draw->height * fb->draw->row_bytes);
  }
  return fb->draw;
}

static void fbdev_exit(gr_backend* backend) {
  fbdev_state* fb = (fbdev_state*)backend;
  if (fb->fd >= 0) phone_dev_close(fb->fd);
  fb->fd = -1;
  if (fb->in_memory && fb->draw) {
    free(fb->draw->data);
    free(fb->draw);
  }
  fb->draw = NULL;
}
