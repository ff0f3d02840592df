// The kernel's ADF (Atomic Display Framework) device interface: the control
// numbers of the phone, kept literally, and the records they carry. The
// records are laid out here from their field lists, with the host's own
// sizes; a 32-bit ARM build checks the phone's sizes, which the control
// numbers encode.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define ADF_BLANK 0x40014401UL
#define ADF_GET_DEVICE_DATA 0x80384404UL
#define ADF_GET_INTERFACE_DATA 0x80884405UL
#define ADF_GET_OVERLAY_ENGINE_DATA 0x80304406UL
#define ADF_SIMPLE_POST_CONFIG 0x404c4407UL
#define ADF_SIMPLE_BUFFER_ALLOC 0x40144408UL
#define ADF_ATTACH 0x40084409UL
#define ADF_DETACH 0x4008440aUL

#define ADF_NAME_LEN 32
#define ADF_MAX_PLANES 4

// Display power states (DPMS).
#define ADF_DPMS_ON 0
#define ADF_DPMS_OFF 3

// Interface flags.
#define ADF_INTF_FLAG_PRIMARY (1U << 0)

// Pixel formats as four-character codes.
#define ADF_FOURCC(a, b, c, d)                                    \
  ((uint32_t)(a) | ((uint32_t)(b) << 8) | ((uint32_t)(c) << 16) | \
   ((uint32_t)(d) << 24))
#define ADF_FORMAT_RGBX8888 ADF_FOURCC('R', 'X', '2', '4')
#define ADF_FORMAT_RGB565 ADF_FOURCC('R', 'G', '1', '6')

// One display mode (the 68-byte DRM mode record).
struct adf_display_mode {
  uint32_t clock;
  uint16_t hdisplay, hsync_start, hsync_end, htotal, hskew;
  uint16_t vdisplay, vsync_start, vsync_end, vtotal, vscan;
  uint32_t vrefresh;
  uint32_t flags;
  uint32_t type;
  char name[32];
};

struct adf_attachment_config {
  uint32_t overlay_engine;
  uint32_t interface;
};

// Read in two steps: counts first (arrays null), then again with arrays of
// those counts; the kernel fills at most the given counts and reports the
// true ones.
struct adf_device_data {
  char name[ADF_NAME_LEN];
  size_t n_attachments;
  struct adf_attachment_config* attachments;
  size_t n_allowed_attachments;
  struct adf_attachment_config* allowed_attachments;
  size_t custom_data_size;
  void* custom_data;
};

struct adf_interface_data {
  char name[ADF_NAME_LEN];
  uint32_t type;
  uint32_t id;
  uint32_t flags;
  uint8_t dpms_state;
  uint8_t hotplug_detect;
  uint16_t width_mm;
  uint16_t height_mm;
  struct adf_display_mode current_mode;
  size_t n_available_modes;
  struct adf_display_mode* available_modes;
  size_t custom_data_size;
  void* custom_data;
};

struct adf_overlay_engine_data {
  char name[ADF_NAME_LEN];
  size_t n_supported_formats;
  uint32_t* supported_formats;
  size_t custom_data_size;
  void* custom_data;
};

struct adf_buffer_config {
  uint32_t overlay_engine;
  uint32_t w;
  uint32_t h;
  uint32_t format;
  int32_t fd[ADF_MAX_PLANES];
  uint32_t offset[ADF_MAX_PLANES];
  uint32_t pitch[ADF_MAX_PLANES];
  uint8_t n_planes;
  int32_t acquire_fence;
};

// In: the buffer; out: the fence that signals when the post is on screen.
struct adf_simple_post_config {
  struct adf_buffer_config buf;
  int32_t complete_fence;
};

// In: size and format; out: the buffer's descriptor, offset and pitch.
struct adf_simple_buffer_alloc {
  uint16_t w;
  uint16_t h;
  uint32_t format;
  int32_t fd;
  uint32_t offset;
  uint32_t pitch;
};

#if defined(__arm__) && !defined(__aarch64__)
static_assert(sizeof(struct adf_display_mode) == 68, "mode record");
static_assert(sizeof(struct adf_device_data) == 56, "ADF_GET_DEVICE_DATA");
static_assert(sizeof(struct adf_interface_data) == 136,
              "ADF_GET_INTERFACE_DATA");
static_assert(sizeof(struct adf_overlay_engine_data) == 48,
              "ADF_GET_OVERLAY_ENGINE_DATA");
static_assert(sizeof(struct adf_simple_post_config) == 76,
              "ADF_SIMPLE_POST_CONFIG");
static_assert(sizeof(struct adf_simple_buffer_alloc) == 20,
              "ADF_SIMPLE_BUFFER_ALLOC");
static_assert(sizeof(struct adf_attachment_config) == 8, "ADF_ATTACH");
#endif
static_assert(sizeof(struct adf_display_mode) == 68,
              "the mode record is 68 bytes everywhere");
