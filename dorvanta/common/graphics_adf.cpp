// The ADF display back end: the first primary interface with an "RX24"
// overlay engine, two scan-out buffers where the interface grants them (one
// otherwise), each with an in-memory twin that is drawn into when the
// display is turned by 180 degrees.
#include "adf.h"
#include "common_log.h"
#include "graphics.h"

#include <devices/device_seam.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

// Scan-out memory is allocated from the kernel, mapped, and handed to the graphics core one
// surface at a time through the four function pointers that open_adf fills in. Init walks the
// devices until one yields an open interface with at least one buffer; each flip then posts the
// current buffer and returns the surface to draw into next. The surfaces, their index and the
// interface descriptor live in one heap block, which exit frees, so the pointer is dead
// afterwards. Flip relies on a successful init, because its modulo needs a non-zero surface count.
struct adf_surface_pdata {
  GRSurface base;  // the mapped buffer
  GRSurface rot;   // drawn into when turned by 180 degrees
  int fd;          // buffer descriptor, -1 when none
  uint32_t offset;
  uint32_t pitch;
};

// A descriptor of -1 marks what is not held, since 0 is a valid descriptor; cleanup tests for
// this.
struct adf_pdata {
  gr_backend base;  // first, so the back end pointer is the state's
  int intf_fd;      // -1 while none
  adf_id_t eng_id;
  uint32_t format;
  unsigned int current_surface;
  unsigned int n_surfaces;
  adf_surface_pdata surfaces[2];
};

static GRSurface* adf_init(gr_backend* backend);
static GRSurface* adf_flip(gr_backend* backend);
static void adf_blank(gr_backend* backend, bool blank);
static void adf_exit(gr_backend* backend);

// Zeroing alone would leave descriptor 0, which adf_exit would take for a held buffer and unmap
// and close.
static void clear_surface(adf_surface_pdata* surf) {
  memset(surf, 0, sizeof *surf);
  surf->fd = -1;
}

// Allocates, maps and describes one scan-out buffer of the mode's size.
static int adf_surface_init(adf_pdata* pdata, const adf_display_mode* mode,
                            adf_surface_pdata* surf) {
  clear_surface(surf);
  LOGD(
      "%s: adf_ui_init pdata->intf_fd = %d, mode->hdisplay = %d, "
      "mode->vdisplay = %d~\n",
      __func__, pdata->intf_fd, mode->hdisplay, mode->vdisplay);
  int fd = adf_interface_simple_buffer_alloc(pdata->intf_fd, mode->hdisplay,
                                             mode->vdisplay, pdata->format,
                                             &surf->offset, &surf->pitch);
  LOGD("%s: adf_ui_init surf->fd = %d, surf->offset = %d, surf->pitch = %d!\n",
       __func__, fd, surf->offset, surf->pitch);
  // Nothing is held yet, so the negative error goes back as it is and surf->fd stays -1.
  if (fd < 0) return fd;
  int pixel_bytes = pdata->format == ADF_FORMAT_RGB565 ? 2 : 4;
  // Rows may be padded but not short: a 1080-pixel mode needs a pitch of at least 4320 bytes, so
  // 4352 passes and 4096 is refused.
  if (pixel_bytes != 4 || surf->pitch < (uint32_t)mode->hdisplay * 4) {
    // The primitives write 4-byte pixels; a narrower buffer would be
    // drawn past.
    fprintf(stderr, "adf buffer of %u-byte rows cannot hold %d 4-byte pixels\n",
            surf->pitch, mode->hdisplay);
    phone_dev_close(fd);
    return -EINVAL;
  }
  // The length follows the pitch, not the width, so row padding is mapped too; adf_exit recomputes
  // the same product to unmap.
  size_t len = (size_t)surf->pitch * mode->vdisplay;
  surf->base = {mode->hdisplay, mode->vdisplay, (int)surf->pitch, pixel_bytes,
                NULL};
  // The twin copies size and pitch, which gr_rotate_180 needs to match in width and height, and
  // then gets its own memory.
  surf->rot = surf->base;
  surf->rot.data = (unsigned char*)malloc(len);
  void* map = surf->rot.data == NULL
                  ? MAP_FAILED
                  : phone_dev_mmap(NULL, len, PROT_READ | PROT_WRITE,
                                   MAP_SHARED, fd, (off_t)surf->offset);
  if (map == MAP_FAILED) {
    // errno is read before free and close, either of which could overwrite it.
    int err = surf->rot.data == NULL ? -ENOMEM : -errno;
    free(surf->rot.data);
    phone_dev_close(fd);
    clear_surface(surf);
    return err;
  }
  surf->base.data = (unsigned char*)map;
  // Stored only once both memory blocks exist, so a descriptor of 0 or more tells adf_exit that
  // there is a mapping and a twin to release.
  surf->fd = fd;
  return 0;
}

static int adf_interface_init(adf_pdata* pdata, adf_device* dev) {
  adf_id_t intf_id;
  int err = adf_find_simple_post_configuration(dev, &pdata->format, 1, &intf_id,
                                               &pdata->eng_id);
  if (err < 0) return err;
  err = adf_device_attach(dev, pdata->eng_id, intf_id);
  // An engine already attached to this interface is as good as a fresh attachment, so -EALREADY
  // passes.
  if (err < 0 && err != -EALREADY) return err;
  pdata->intf_fd = adf_interface_open(dev, intf_id, O_RDWR);
  // The field now holds a negative error code; adf_init sees it is below 0, closes nothing and
  // puts -1 back.
  if (pdata->intf_fd < 0) return pdata->intf_fd;
  adf_interface_data intf_data;
  err = adf_get_interface_data(pdata->intf_fd, &intf_data);
  if (err < 0) return err;
  err = adf_surface_init(pdata, &intf_data.current_mode, &pdata->surfaces[0]);
  if (err < 0) {
    fprintf(stderr, "allocating surface 0 failed: %s\n", strerror(-err));
    LOGE("%s: allocating surface 0 failed: %s\n", __func__, strerror(-err));
  } else if ((err = adf_surface_init(pdata, &intf_data.current_mode,
                                     &pdata->surfaces[1])) < 0) {
    fprintf(stderr, "allocating surface 1 failed: %s\n", strerror(-err));
    LOGE("%s: allocating surface 1 failed: %s\n", __func__, strerror(-err));
    // Losing the second buffer is not fatal: the error is dropped and flips stay on surface 0.
    err = 0;
    clear_surface(&pdata->surfaces[1]);
    pdata->n_surfaces = 1;
  } else {
    pdata->n_surfaces = 2;
  }
  adf_free_interface_data(&intf_data);
  return err;
}

// The choice is made afresh on each call, so the rotation must be known before init; gr_init reads
// it first.
static GRSurface* current_draw_surface(adf_pdata* pdata) {
  adf_surface_pdata* surf = &pdata->surfaces[pdata->current_surface];
  return gr_rotate_get() == 2 ? &surf->rot : &surf->base;
}

static GRSurface* adf_init(gr_backend* backend) {
  adf_pdata* pdata = (adf_pdata*)backend;
  adf_id_t* dev_ids = NULL;
  pdata->format = ADF_FORMAT_RGBX8888;
  pdata->intf_fd = -1;
  clear_surface(&pdata->surfaces[0]);
  clear_surface(&pdata->surfaces[1]);
  ssize_t n_dev_ids = adf_devices(&dev_ids);
  LOGD("%s: adf_ui_init n_dev_ids = %zd\n", __func__, n_dev_ids);
  if (n_dev_ids == 0) return NULL;
  if (n_dev_ids < 0) {
    fprintf(stderr, "enumerating adf devices failed: %s\n",
            strerror((int)-n_dev_ids));
    LOGE("%s: adf_ui_init enumerating adf devices failed: %s\n\n", __func__,
         strerror((int)-n_dev_ids));
    return NULL;
  }
  // The first device that initialises ends the loop, because its interface descriptor is then 0 or
  // more. A device that fails leaves it at -1 and the next one is tried.
  for (ssize_t i = 0; i < n_dev_ids && pdata->intf_fd < 0; i++) {
    adf_device dev;
    int err = adf_device_open(dev_ids[i], O_RDWR, &dev);
    if (err < 0) {
      fprintf(stderr, "opening adf device %u failed: %s\n", dev_ids[i],
              strerror(-err));
      LOGE("%s: adf_ui_init opening adf device %u failed: %s\n\n", __func__,
           dev_ids[i], strerror(-err));
      continue;
    }
    err = adf_interface_init(pdata, &dev);
    if (err < 0) {
      if (pdata->intf_fd >= 0) phone_dev_close(pdata->intf_fd);
      pdata->intf_fd = -1;
      fprintf(stderr, "initializing adf device %u failed: %s\n", dev_ids[i],
              strerror(-err));
      LOGE("%s: adf_ui_init initializing adf device %u failed: %s\n\n",
           __func__, dev_ids[i], strerror(-err));
    }
    // Closed on success as well: later calls use only the interface descriptor.
    adf_device_close(&dev);
  }
  free(dev_ids);
  if (pdata->intf_fd < 0) return NULL;
  // Switching off and then on again leaves the display lit before the first frame is drawn.
  adf_blank(backend, true);
  adf_blank(backend, false);
  return current_draw_surface(pdata);
}

static GRSurface* adf_flip(gr_backend* backend) {
  adf_pdata* pdata = (adf_pdata*)backend;
  adf_surface_pdata* surf = &pdata->surfaces[pdata->current_surface];
  // Must come before the post, which shows the mapped buffer; until this copy the new drawing
  // exists only in the twin.
  if (gr_rotate_get() == 2) gr_rotate_180(&surf->base, &surf->rot);
  int fence = adf_interface_simple_post(
      pdata->intf_fd, pdata->eng_id, (uint32_t)surf->base.width,
      (uint32_t)surf->base.height, pdata->format, surf->fd, surf->offset,
      surf->pitch, -1);
  // The post returns a fence descriptor that nothing here waits on; left open, one would be lost
  // at each flip.
  if (fence >= 0) phone_dev_close(fence);
  // With two surfaces the index goes 0, 1, 0; with one, (0 + 1) % 1 stays 0. While the touch flag
  // is set it does not move, so strokes land on the buffer just posted.
  if (!gr_tp_flag_get())
    pdata->current_surface = (pdata->current_surface + 1) % pdata->n_surfaces;
  return current_draw_surface(pdata);
}

static void adf_blank(gr_backend* backend, bool blank) {
  adf_pdata* pdata = (adf_pdata*)backend;
  adf_interface_blank(pdata->intf_fd, blank ? ADF_DPMS_OFF : ADF_DPMS_ON);
}

// Releases only what adf_init made: surfaces that were never mapped, and an
// interface that was never opened, hold -1 and are left alone.
static void adf_exit(gr_backend* backend) {
  adf_pdata* pdata = (adf_pdata*)backend;
  for (adf_surface_pdata& surf : pdata->surfaces) {
    if (surf.fd < 0) continue;
    phone_dev_munmap(surf.base.data, (size_t)surf.pitch * surf.base.height);
    free(surf.rot.data);
    phone_dev_close(surf.fd);
    clear_surface(&surf);
  }
  if (pdata->intf_fd >= 0) phone_dev_close(pdata->intf_fd);
  free(pdata);
}

gr_backend* open_adf(void) {
  // Zeroed memory starts current_surface at 0, which adf_init never sets itself.
  adf_pdata* pdata = (adf_pdata*)calloc(1, sizeof *pdata);
  if (pdata == NULL) {
    fprintf(stderr, "allocating adf backend failed\n");
    return NULL;
  }
  pdata->intf_fd = -1;
  clear_surface(&pdata->surfaces[0]);
  clear_surface(&pdata->surfaces[1]);
  pdata->base.init = adf_init;
  pdata->base.flip = adf_flip;
  pdata->base.blank = adf_blank;
  pdata->base.exit = adf_exit;
  return &pdata->base;
}
