// The simulated display devices of the host phone: installers that lay a
// device out under the current phone root (its node and its configuration
// in "<root>/host/devices"), and readers of what the device recorded.
// Tests call these in-process; the phone layout writes the same files.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Where every simulated display records the frame it shows.
#define SIM_DISPLAY_RECORD "/host/devices/display"
#define SIM_DEVICES_DIR "/host/devices"

// The framebuffer "/dev/graphics/fb0": memory of line_length x yres x pages
// bytes in the node file, mapped for real. line_length 0 means xres x bpp/8.
struct sim_fb_config {
  int xres, yres, bpp, line_length, pages;
  int fail_get;    // the screen-information reads fail with this errno
  int fail_put;    // FBIOPUT_VSCREENINFO fails with this errno
  int fail_blank;  // FBIOBLANK fails with this errno
};
// Lays out the framebuffer (node, configuration; clears log and state).
// Returns 0 or -1.
int sim_fb_install(const struct sim_fb_config* config);

enum {
  SIM_ADF_MAX_INTERFACES = 8,
  SIM_ADF_MAX_ENGINES = 8,
  SIM_ADF_MAX_PAIRS = 16,
  SIM_ADF_MAX_FORMATS = 8
};

struct sim_adf_interface {
  unsigned id, type, flags;  // flags bit 0: primary
  int width, height;         // the current mode
  int buffers;               // buffers it grants; 0 means 2, below 0 none
};
struct sim_adf_engine {
  unsigned id;
  int n_formats;
  uint32_t formats[SIM_ADF_MAX_FORMATS];
};
struct sim_adf_pair {
  unsigned engine, interface;
};
// One ADF device "/dev/adfN" with its interface and overlay-engine nodes.
struct sim_adf_config {
  int n_interfaces, n_engines, n_allowed;
  struct sim_adf_interface interfaces[SIM_ADF_MAX_INTERFACES];
  struct sim_adf_engine engines[SIM_ADF_MAX_ENGINES];
  struct sim_adf_pair allowed[SIM_ADF_MAX_PAIRS];
  int attach_error;  // errno ADF_ATTACH answers (EALREADY: already attached)
  int open_error;    // errno every open of the device node fails with
  int data_error;    // errno the data controls fail with
  int grow;          // items the second data read reports beyond the first
  int no_fence;      // posts give no release fence (-1)
  int pitch_align;   // buffer rows are padded to this many bytes; 0 means 64
};
// Lays out ADF device `id`. Returns 0 or -1.
int sim_adf_install(unsigned id, const struct sim_adf_config* config);

// Four-character code as the display formats use it.
#define SIM_FOURCC(a, b, c, d)                                    \
  ((uint32_t)(a) | ((uint32_t)(b) << 8) | ((uint32_t)(c) << 16) | \
   ((uint32_t)(d) << 24))

// Reads the event log of a simulated device ("fb0", "adf0") into `out`
// (terminated; one event a line, such as "pan 1280", "blank 4",
// "attach 0 0", "post 0 1"); returns its length or -1 when there is none.
int sim_device_log(const char* device, char* out, size_t outlen);

// The frame on display, as the last pan or post left it.
struct sim_frame {
  int width, height, pitch, pixel_bytes;
  uint8_t* pixels;  // malloc'ed, height x pitch bytes
};
// Reads the frame on display; returns 0 or -1 when nothing was presented.
int sim_display_frame(struct sim_frame* frame);
void sim_frame_free(struct sim_frame* frame);

// Writes pixel rows as an RGB PNG with libpng, bytes 0, 1, 2 of each pixel
// read as R, G, B. `path` is a host path. Returns 0 or -1.
int sim_png_write(const char* path, const uint8_t* pixels, int width,
                  int height, int pitch, int pixel_bytes);

// Writes the frame on display to the host path `png_path`; 0 or -1.
int sim_screenshot(const char* png_path);

// The sensor hub's calibration nodes, its answer rules and its log.
#define SIM_SENSORHUB_DIR "/sys/class/zelq_sensorhub/sensor_hub"
#define SIM_SENSORHUB_CMD SIM_SENSORHUB_DIR "/calibrator_cmd"
#define SIM_SENSORHUB_DATA SIM_SENSORHUB_DIR "/calibrator_data"
#define SIM_SENSORHUB_CONF SIM_DEVICES_DIR "/sensorhub.conf"
#define SIM_SENSORHUB_LOG SIM_DEVICES_DIR "/sensorhub.log"

// The good phone's hub: 2 (ready to finish) after every run command, 0
// (calibrated) after every finish command.
#define SIM_SENSORHUB_GOOD_RULES "answer 1 * 2\nanswer 3 * 0\n"

// Lays out the hub: both nodes (the answer node holding "0"), the rules
// `rules` (the text of sensorhub.conf; NULL: the good phone's) and an empty
// log. Returns 0 or -1.
int sim_sensorhub_install(const char* rules);

// The wake-up DSP "/dev/rt5512": reports `len` event bytes (1 is a
// wake-up) on every open stream of it; returns how many took them.
int sim_wakeup_dsp_send(const void* bytes, size_t len);

#ifdef __cplusplus
}
#endif
