// Installers of the simulated display devices under the current phone root.
#include <devices/sim_devices.h>

#include "sim_files.h"

#include <platform/root_files.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Lays out the files that make up a simulated framebuffer, ADF device or sensor hub. An installer
// creates the directories, clears the old log, and writes the node files and a configuration text
// built from the caller's settings. Running one again replaces the earlier setup, since existing
// directories are accepted. sim_device_log reads back what a device has recorded since.
static int make_dirs(void) {
  const char* dirs[] = {"/host", SIM_DEVICES_DIR, "/dev", "/dev/graphics"};
  for (const char* d : dirs)
    if (phone_mkdir(d, 0755) != 0 && errno != EEXIST) return -1;
  return 0;
}

// Creates the node's file or resizes an existing one; bytes within the new size keep their old
// contents.
static int make_node(const char* phone, off_t size) {
  int fd = phone_open_regular(phone, O_RDWR | O_CREAT, 0644);
  if (fd < 0) return -1;
  int rc = ftruncate(fd, size);
  close(fd);
  return rc;
}

int sim_fb_install(const struct sim_fb_config* c) {
  if (c == NULL || c->xres <= 0 || c->yres <= 0 || c->bpp <= 0 ||
      c->pages <= 0 || make_dirs() != 0)
    return -1;
  // A line length of 0 or less means tightly packed rows: 720 pixels at 32 bits give 720 * 32 / 8
  // = 2880 bytes.
  int line = c->line_length > 0 ? c->line_length : c->xres * c->bpp / 8;
  char text[256];
  snprintf(text, sizeof text,
           "xres=%d yres=%d bpp=%d line_length=%d pages=%d fail_get=%d "
           "fail_put=%d fail_blank=%d\n",
           c->xres, c->yres, c->bpp, line, c->pages, c->fail_get, c->fail_put,
           c->fail_blank);
  // The log and state of an earlier framebuffer would otherwise carry over into the new one.
  phone_unlink(SIM_DEVICES_DIR "/fb0.log");
  phone_unlink(SIM_DEVICES_DIR "/fb0.state");
  if (sim_write_file(SIM_DEVICES_DIR "/fb0.conf", text) != 0) return -1;
  // The file is as large as the screen memory, so that all of it can be mapped: 2880 * 1280 * 2 =
  // 7372800 bytes for two pages. The cast comes first so that the product is worked out in off_t
  // rather than int.
  return make_node("/dev/graphics/fb0", (off_t)line * c->yres * c->pages);
}

static int format_text(char* out, size_t len, const struct sim_adf_engine* e) {
  int used = 0;
  out[0] = '\0';
  // An entry takes up to 11 characters, comma included, and the terminator one more. With a buffer
  // of 128 the list stops after 11 formats, at 120 characters.
  for (int f = 0; f < e->n_formats && used < (int)len - 12; f++)
    used += snprintf(out + used, len - used, "%s0x%08x", f ? "," : "",
                     e->formats[f]);
  return used;
}

int sim_adf_install(unsigned id, const struct sim_adf_config* c) {
  if (c == NULL || make_dirs() != 0) return -1;
  char text[4096], node[96], formats[128];
  int used = snprintf(
      text, sizeof text,
      "device attach_error=%d open_error=%d data_error=%d grow=%d no_fence=%d "
      "pitch_align=%d\n",
      c->attach_error, c->open_error, c->data_error, c->grow, c->no_fence,
      c->pitch_align);
  snprintf(node, sizeof node, "/dev/adf%u", id);
  if (make_node(node, 0) != 0) return -1;
  // The count comes from the caller, so it is also held to the size of the array; engines and
  // pairs are treated alike.
  for (int i = 0; i < c->n_interfaces && i < SIM_ADF_MAX_INTERFACES; i++) {
    const struct sim_adf_interface* f = &c->interfaces[i];
    used += snprintf(
        text + used, sizeof text - used,
        "interface id=%u type=%u flags=%u width=%d height=%d buffers=%d\n",
        f->id, f->type, f->flags, f->width, f->height, f->buffers);
    // The name carries the device's id and then the interface's own, as in
    // "/dev/adf-interface0.0".
    snprintf(node, sizeof node, "/dev/adf-interface%u.%u", id, f->id);
    if (make_node(node, 0) != 0) return -1;
  }
  for (int i = 0; i < c->n_engines && i < SIM_ADF_MAX_ENGINES; i++) {
    format_text(formats, sizeof formats, &c->engines[i]);
    used += snprintf(text + used, sizeof text - used,
                     "engine id=%u formats=%s\n", c->engines[i].id, formats);
    snprintf(node, sizeof node, "/dev/adf-overlay-engine%u.%u", id,
             c->engines[i].id);
    if (make_node(node, 0) != 0) return -1;
  }
  for (int i = 0; i < c->n_allowed && i < SIM_ADF_MAX_PAIRS; i++)
    used += snprintf(text + used, sizeof text - used,
                     "allowed engine=%u interface=%u\n", c->allowed[i].engine,
                     c->allowed[i].interface);
  char path[64];
  snprintf(path, sizeof path, SIM_DEVICES_DIR "/adf%u.log", id);
  phone_unlink(path);
  snprintf(path, sizeof path, SIM_DEVICES_DIR "/adf%u.conf", id);
  // The configuration goes last, so a node that could not be made returns -1 before this text is
  // written.
  return sim_write_file(path, text);
}

// Returns the length of the log text, or -1 while the device has not logged anything since its
// installation, as the file does not exist then.
int sim_device_log(const char* device, char* out, size_t outlen) {
  char path[96];
  snprintf(path, sizeof path, SIM_DEVICES_DIR "/%s.log", device);
  return sim_read_file(path, out, outlen);
}

int sim_sensorhub_install(const char* rules) {
  // Parents stand before their children because mkdir makes one level at a time.
  const char* dirs[] = {"/host",
                        SIM_DEVICES_DIR,
                        "/sys",
                        "/sys/class",
                        "/sys/class/zelq_sensorhub",
                        SIM_SENSORHUB_DIR};
  for (const char* d : dirs)
    if (phone_mkdir(d, 0755) != 0 && errno != EEXIST) return -1;
  phone_unlink(SIM_SENSORHUB_LOG);
  // The hub starts with an empty command node and "0" as its answer. Null rules select the
  // built-in good ones, while an empty string is written as it is.
  if (make_node(SIM_SENSORHUB_CMD, 0) != 0 ||
      sim_write_file(SIM_SENSORHUB_DATA, "0\n") != 0 ||
      sim_write_file(SIM_SENSORHUB_CONF,
                     rules ? rules : SIM_SENSORHUB_GOOD_RULES) != 0)
    return -1;
  return 0;
}
