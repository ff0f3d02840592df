// Simulated ADF devices: "/dev/adfN", "/dev/adf-interfaceN.I" and
// "/dev/adf-overlay-engineN.E" are placeholder files under the root; their
// controls are answered from "<root>/host/devices/adfN.conf". Buffers are
// plain files under "<root>/host/devices" (so another process can read what
// was posted); attaches, blanks, allocations and posts go to adfN.log and
// each post publishes the buffer shown.
#include "device_model.h"
#include "sim_files.h"

#include <devices/adf_kernel.h>
#include <devices/sim_devices.h>
#include <platform/phone_root.h>
#include <platform/root_files.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

// Answers the display controls of one simulated ADF device from a configuration read at open.
// adf_match turns a path into a kind, a device number and an interface or engine id; adf_open
// checks these against the configuration and keeps it in file->priv for adf_ioctl to use until
// adf_release frees it. On an interface, a buffer is allocated first and then posted, which logs
// the frame, publishes it and returns a fence. The two counters in adf_model belong to a single
// open, so a new open starts both from zero.
enum { kDevice = 1, kInterface = 2, kEngine = 3 };

// Hangs from file->priv. The configuration is a copy taken at open, so later edits of the file
// affect only later opens.
struct adf_model {
  struct sim_adf_config cfg;
  int data_reads;  // data controls answered on this open
  int allocs;      // buffers allocated on this open
};

static uint32_t parse_format(const char* tok, size_t n) {
  // Four characters are taken as a format code, even if they are digits; other lengths are read as
  // a number, such as "1" or "0x20203852". The token has no terminator of its own, but strtoul
  // stops at the comma.
  if (n == 4) return SIM_FOURCC(tok[0], tok[1], tok[2], tok[3]);
  return (uint32_t)strtoul(tok, NULL, 0);
}

static void parse_formats(const char* list, struct sim_adf_engine* e) {
  const char* p = list;
  while (*p && e->n_formats < SIM_ADF_MAX_FORMATS) {
    size_t n = strcspn(p, ",");
    // Empty entries are skipped, so "RGBA,,RGBX" gives two formats.
    if (n > 0) e->formats[e->n_formats++] = parse_format(p, n);
    p += n;
    if (*p == ',') p++;
  }
}

// Parses adfN.conf; returns 0, or -1 when the device has no configuration.
static int read_config(unsigned id, struct sim_adf_config* cfg) {
  char path[64], text[4096];
  snprintf(path, sizeof path, SIM_DEVICES_DIR "/adf%u.conf", id);
  // Cleared before the file is read, so the counts start at zero and absent lines leave zeros.
  memset(cfg, 0, sizeof *cfg);
  if (sim_read_file(path, text, sizeof text) < 0) return -1;
  // strtok keeps its position in hidden shared state, so nothing inside this loop may start
  // another strtok. parse_formats walks its list with strcspn instead.
  for (char* line = strtok(text, "\n"); line; line = strtok(NULL, "\n")) {
    char formats[128];
    if (strncmp(line, "device", 6) == 0) {
      cfg->attach_error = (int)sim_word_long(line, "attach_error", 0);
      cfg->open_error = (int)sim_word_long(line, "open_error", 0);
      cfg->data_error = (int)sim_word_long(line, "data_error", 0);
      cfg->grow = (int)sim_word_long(line, "grow", 0);
      cfg->no_fence = (int)sim_word_long(line, "no_fence", 0);
      cfg->pitch_align = (int)sim_word_long(line, "pitch_align", 0);
    } else if (strncmp(line, "interface", 9) == 0 &&
               cfg->n_interfaces < SIM_ADF_MAX_INTERFACES) {
      // The length test before this line keeps the index in range; lines beyond the limit are
      // ignored. Words left out take the defaults given here, so "interface id=1 width=1080" is
      // 1080x1280 with two buffers.
      struct sim_adf_interface* i = &cfg->interfaces[cfg->n_interfaces++];
      i->id = (unsigned)sim_word_long(line, "id", 0);
      i->type = (unsigned)sim_word_long(line, "type", 1);
      i->flags = (unsigned)sim_word_long(line, "flags", 0);
      i->width = (int)sim_word_long(line, "width", 720);
      i->height = (int)sim_word_long(line, "height", 1280);
      i->buffers = (int)sim_word_long(line, "buffers", 2);
    } else if (strncmp(line, "engine", 6) == 0 &&
               cfg->n_engines < SIM_ADF_MAX_ENGINES) {
      struct sim_adf_engine* e = &cfg->engines[cfg->n_engines++];
      e->id = (unsigned)sim_word_long(line, "id", 0);
      if (sim_word_str(line, "formats", formats, sizeof formats))
        parse_formats(formats, e);
    } else if (strncmp(line, "allowed", 7) == 0 &&
               cfg->n_allowed < SIM_ADF_MAX_PAIRS) {
      struct sim_adf_pair* a = &cfg->allowed[cfg->n_allowed++];
      a->engine = (unsigned)sim_word_long(line, "engine", 0);
      a->interface = (unsigned)sim_word_long(line, "interface", 0);
    }
  }
  // buffer_alloc divides by this value, so it must be positive. Zero, a negative value and a
  // missing "device" line all give 64.
  if (cfg->pitch_align <= 0) cfg->pitch_align = 64;
  return 0;
}

static int full_match(const char* path, const char* fmt, unsigned* a,
                      unsigned* b) {
  // %n stores how many characters were read but does not count in sscanf's result. For
  // "/dev/adf0x" one number is read and n is 9, yet path[9] is 'x', so the path is refused.
  int n = -1;
  if (b) {
    if (sscanf(path, fmt, a, b, &n) != 2) return 0;
  } else if (sscanf(path, fmt, a, &n) != 1) {
    return 0;
  }
  return n > 0 && path[n] == '\0';
}

// The kind is both stored in ids[0] and returned, and is nonzero, so it also serves as "matched".
// ids[1] is the device number and ids[2] the interface or engine id, left at zero for a device
// node.
static int adf_match(const char* p, unsigned ids[3]) {
  if (full_match(p, "/dev/adf-interface%u.%u%n", &ids[1], &ids[2]))
    return ids[0] = kInterface;
  if (full_match(p, "/dev/adf-overlay-engine%u.%u%n", &ids[1], &ids[2]))
    return ids[0] = kEngine;
  if (full_match(p, "/dev/adf%u%n", &ids[1], NULL)) return ids[0] = kDevice;
  return 0;
}

// Returns a pointer into the configuration, valid while the open lasts. If an id is listed twice,
// the first entry is used.
static const struct sim_adf_interface* find_interface(
    const struct sim_adf_config* c, unsigned id) {
  for (int i = 0; i < c->n_interfaces; i++)
    if (c->interfaces[i].id == id) return &c->interfaces[i];
  return NULL;
}

static const struct sim_adf_engine* find_engine(const struct sim_adf_config* c,
                                                unsigned id) {
  for (int i = 0; i < c->n_engines; i++)
    if (c->engines[i].id == id) return &c->engines[i];
  return NULL;
}

static int fail(int err) {
  errno = err;
  return -1;
}

static int adf_open(struct phone_dev_file* file, const char* host_path,
                    int flags) {
  struct adf_model* m = (struct adf_model*)calloc(1, sizeof *m);
  if (m == NULL) return fail(ENOMEM);
  int err = 0;
  // The configuration must be loaded before the other tests, which read it. After a successful
  // open the interface or engine is known to exist, so the control functions use find_interface
  // and find_engine without testing for NULL.
  if (read_config(file->ids[1], &m->cfg) != 0)
    err = ENODEV;
  else if (file->ids[0] == kDevice && m->cfg.open_error)
    err = m->cfg.open_error;
  else if (file->ids[0] == kInterface && !find_interface(&m->cfg, file->ids[2]))
    err = ENODEV;
  else if (file->ids[0] == kEngine && !find_engine(&m->cfg, file->ids[2]))
    err = ENODEV;
  int fd = err ? -1 : phone_open_regular(host_path, flags, 0);
  if (fd < 0) {
    if (!err) err = errno;
    // priv is still NULL here, so the seam's call of adf_release after a failed open does not free
    // m a second time.
    free(m);
    return fail(err);
  }
  file->priv = m;
  return fd;
}

// The format must take exactly two unsigned numbers. The finished text is passed on as an
// argument, not as a format.
static void log_event(const struct phone_dev_file* file, const char* fmt,
                      unsigned a, unsigned b) {
  char path[64], text[96];
  snprintf(path, sizeof path, SIM_DEVICES_DIR "/adf%u.log", file->ids[1]);
  snprintf(text, sizeof text, fmt, a, b);
  sim_log_line(path, "%s", text);
}

// Copies up to the caller's count of `actual` items and reports `actual`,
// as the kernel does for each array of the data records.
static void copy_array(void* dst, size_t* n_io, const void* src, size_t actual,
                       size_t item) {
  // With room for 2 items and 3 available, 2 are copied and 3 reported, so the caller can tell
  // that its array was too small. The old count must be read before it is replaced.
  if (dst && src) memcpy(dst, src, (*n_io < actual ? *n_io : actual) * item);
  *n_io = actual;
}

static int device_data(struct phone_dev_file* file, struct adf_model* m,
                       struct adf_device_data* d) {
  const struct sim_adf_config* c = &m->cfg;
  struct adf_attachment_config allowed[SIM_ADF_MAX_PAIRS + 8];
  size_t n = 0;
  for (int i = 0; i < c->n_allowed; i++)
    allowed[n++] = {c->allowed[i].engine, c->allowed[i].interface};
  // adf_ioctl has already counted this call, so the first data control on an open sees data_reads
  // as 1 and gets the plain list. With two allowed pairs and grow=1, the first answer reports 2
  // and later ones 3, as if the list grew between sizing and reading. The limit of 8 matches the
  // spare room in the array.
  for (int g = 0; m->data_reads > 1 && g < c->grow && g < 8; g++)
    allowed[n++] = {99, 99};
  snprintf(d->name, sizeof d->name, "sim-adf%u", file->ids[1]);
  copy_array(d->attachments, &d->n_attachments, NULL, 0, sizeof allowed[0]);
  copy_array(d->allowed_attachments, &d->n_allowed_attachments, allowed, n,
             sizeof allowed[0]);
  copy_array(d->custom_data, &d->custom_data_size, NULL, 0, 1);
  return 0;
}

static void fill_mode(const struct sim_adf_interface* i,
                      struct adf_display_mode* mode) {
  memset(mode, 0, sizeof *mode);
  mode->hdisplay = (uint16_t)i->width;
  mode->vdisplay = (uint16_t)i->height;
  mode->htotal = (uint16_t)(i->width + 64);
  mode->vtotal = (uint16_t)(i->height + 16);
  mode->vrefresh = 60;
  snprintf(mode->name, sizeof mode->name, "%dx%d", i->width, i->height);
}

static int interface_data(struct phone_dev_file* file, struct adf_model* m,
                          struct adf_interface_data* d) {
  const struct sim_adf_interface* i = find_interface(&m->cfg, file->ids[2]);
  // Room for the interface's own mode and up to 8 copies added by grow.
  struct adf_display_mode modes[9];
  size_t n = 1;
  fill_mode(i, &modes[0]);
  for (int g = 0; m->data_reads > 1 && g < m->cfg.grow && g < 8; g++)
    modes[n++] = modes[0];
  snprintf(d->name, sizeof d->name, "sim-interface%u.%u", file->ids[1], i->id);
  d->type = i->type;
  d->id = i->id;
  d->flags = i->flags;
  // Blank controls are only logged, so the state reported here does not follow them.
  d->dpms_state = ADF_DPMS_ON;
  d->hotplug_detect = 1;
  d->width_mm = 68;
  d->height_mm = 121;
  fill_mode(i, &d->current_mode);
  copy_array(d->available_modes, &d->n_available_modes, modes, n,
             sizeof modes[0]);
  copy_array(d->custom_data, &d->custom_data_size, NULL, 0, 1);
  return 0;
}

static int engine_data(struct phone_dev_file* file, struct adf_model* m,
                       struct adf_overlay_engine_data* d) {
  const struct sim_adf_engine* e = find_engine(&m->cfg, file->ids[2]);
  // The same 8 spare entries as in device_data, here filled with zero formats by grow.
  uint32_t formats[SIM_ADF_MAX_FORMATS + 8];
  size_t n = 0;
  for (int f = 0; f < e->n_formats; f++) formats[n++] = e->formats[f];
  for (int g = 0; m->data_reads > 1 && g < m->cfg.grow && g < 8; g++)
    formats[n++] = 0;
  snprintf(d->name, sizeof d->name, "sim-engine%u.%u", file->ids[1], e->id);
  copy_array(d->supported_formats, &d->n_supported_formats, formats, n,
             sizeof formats[0]);
  copy_array(d->custom_data, &d->custom_data_size, NULL, 0, 1);
  return 0;
}

static int attachment(struct phone_dev_file* file, struct adf_model* m,
                      const struct adf_attachment_config* a, int attach) {
  const struct sim_adf_config* c = &m->cfg;
  int allowed = 0;
  for (int i = 0; i < c->n_allowed; i++)
    allowed |= c->allowed[i].engine == a->overlay_engine &&
               c->allowed[i].interface == a->interface;
  // An unlisted pair fails with EINVAL before attach_error is considered, and attach_error does
  // not affect a detach. Nothing is remembered about attached pairs; device_data reports none.
  if (!allowed) return fail(EINVAL);
  if (attach && c->attach_error) return fail(c->attach_error);
  log_event(file, attach ? "attach %u %u" : "detach %u %u", a->overlay_engine,
            a->interface);
  return 0;
}

// Zero means an unsupported format; both buffer_alloc and simple_post refuse it.
static int format_bytes(uint32_t format) {
  if (format == ADF_FORMAT_RGBX8888) return 4;
  if (format == ADF_FORMAT_RGB565) return 2;
  return 0;
}

static int buffer_alloc(struct phone_dev_file* file, struct adf_model* m,
                        struct adf_simple_buffer_alloc* a) {
  const struct sim_adf_interface* i = find_interface(&m->cfg, file->ids[2]);
  int bytes = format_bytes(a->format);
  if (bytes == 0 || a->w == 0 || a->h == 0) return fail(EINVAL);
  // buffers=0 stands for two, a negative number for none, so that the first allocation fails with
  // ENOMEM.
  int granted = i->buffers == 0 ? 2 : i->buffers < 0 ? 0 : i->buffers;
  // The count covers the whole open: closing a buffer does not give its place back.
  if (m->allocs >= granted) return fail(ENOMEM);
  int align = m->cfg.pitch_align;
  // Rounds the row up to the alignment. A width of 1080 at 4 bytes is 4320; with 64, (4320 + 63) /
  // 64 is 68, giving a pitch of 4352.
  uint32_t pitch = (uint32_t)((a->w * bytes + align - 1) / align * align);
  char path[96];
  snprintf(path, sizeof path, SIM_DEVICES_DIR "/adf%u-interface%u-buffer%d",
           file->ids[1], file->ids[2], m->allocs);
  // Numbers restart with each open, so an existing file of that name may be reused. Truncating to
  // nothing and then extending it makes the new buffer read as zeros.
  int fd = phone_open_regular(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  if (ftruncate(fd, (off_t)pitch * a->h) != 0) {
    int err = errno;
    close(fd);
    return fail(err);
  }
  // The descriptor now belongs to the caller; the model keeps no copy and does not close it.
  a->fd = fd;
  a->offset = 0;
  a->pitch = pitch;
  // Logged before the count goes up, so the number in the log is the one in the file name.
  log_event(file, "alloc %u %u", file->ids[2], (unsigned)m->allocs);
  m->allocs++;
  return 0;
}

// The phone path and number of a buffer file this model made.
static int buffer_of(int fd, char* phone, size_t len, unsigned* index) {
  char link[64], host[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // The descriptor is traced back to its path through /proc, so a post needs no table of buffers
  // and also accepts one allocated on another open.
  ssize_t n = readlink(link, host, sizeof host - 1);
  if (n < 0) return -1;
  host[n] = '\0';
  size_t rl = strlen(phone_root());
  if (strncmp(host, phone_root(), rl) != 0) return -1;
  snprintf(phone, len, "%s", host + rl);
  const char* b = strrchr(phone, 'r');  // "...-buffer<K>"
  *index = b ? (unsigned)strtoul(b + 1, NULL, 10) : 0;
  return strncmp(phone, SIM_DEVICES_DIR "/adf",
                 strlen(SIM_DEVICES_DIR "/adf")) == 0
             ? 0
             : -1;
}

static int simple_post(struct phone_dev_file* file, struct adf_model* m,
                       struct adf_simple_post_config* p) {
  const struct adf_buffer_config* b = &p->buf;
  int bytes = format_bytes(b->format);
  struct stat st;
  char node[PATH_MAX];
  unsigned index;
  // The order matters: fstat must succeed before the size is used, and buffer_of fills node and
  // index last. The sum is done in 64 bits so large values cannot wrap; pitch 4352 with 1920 rows
  // needs 8355840 bytes after the offset.
  if (b->n_planes != 1 || bytes == 0 || fstat(b->fd[0], &st) != 0 ||
      (uint64_t)st.st_size <
          (uint64_t)b->offset[0] + (uint64_t)b->pitch[0] * b->h ||
      b->pitch[0] < b->w * (uint32_t)bytes ||
      buffer_of(b->fd[0], node, sizeof node, &index) != 0)
    return fail(EINVAL);
  log_event(file, "post %u %u", file->ids[2], index);
  sim_display_publish(node, b->offset[0], (int)b->w, (int)b->h,
                      (int)b->pitch[0], bytes);
  // An eventfd that starts at 1 is readable at once, so a wait on this fence ends immediately. The
  // caller owns the descriptor; -1 means there is no fence.
  p->complete_fence = m->cfg.no_fence ? -1 : eventfd(1, EFD_CLOEXEC);
  return 0;
}

static int adf_ioctl(struct phone_dev_file* file, unsigned long request,
                     void* arg) {
  struct adf_model* m = (struct adf_model*)file->priv;
  int kind = (int)file->ids[0];
  int is_data = request == ADF_GET_DEVICE_DATA ||
                request == ADF_GET_INTERFACE_DATA ||
                request == ADF_GET_OVERLAY_ENGINE_DATA;
  // Handled before the NULL test because the state travels in the pointer argument itself, and a
  // state of zero looks like NULL.
  if (request == ADF_BLANK && kind == kInterface) {
    unsigned long state = (unsigned long)(uintptr_t)arg;
    if (state > ADF_DPMS_OFF) return fail(EINVAL);
    log_event(file, "blank %u %u", file->ids[2], (unsigned)state);
    return 0;
  }
  if (arg == NULL) return fail(EFAULT);
  if (is_data) {
    // A forced failure returns before the count, so it does not use up the first, ungrown answer.
    if (m->cfg.data_error) return fail(m->cfg.data_error);
    m->data_reads++;
  }
  if (kind == kDevice && request == ADF_GET_DEVICE_DATA)
    return device_data(file, m, (struct adf_device_data*)arg);
  if (kind == kDevice && (request == ADF_ATTACH || request == ADF_DETACH))
    return attachment(file, m, (const struct adf_attachment_config*)arg,
                      request == ADF_ATTACH);
  if (kind == kInterface && request == ADF_GET_INTERFACE_DATA)
    return interface_data(file, m, (struct adf_interface_data*)arg);
  if (kind == kInterface && request == ADF_SIMPLE_BUFFER_ALLOC)
    return buffer_alloc(file, m, (struct adf_simple_buffer_alloc*)arg);
  if (kind == kInterface && request == ADF_SIMPLE_POST_CONFIG)
    return simple_post(file, m, (struct adf_simple_post_config*)arg);
  if (kind == kEngine && request == ADF_GET_OVERLAY_ENGINE_DATA)
    return engine_data(file, m, (struct adf_overlay_engine_data*)arg);
  // A control sent to the wrong kind of node ends here too. The result is -1, not -2, so the seam
  // does not try the real ioctl on the placeholder file.
  return fail(ENOTTY);
}

static void adf_release(struct phone_dev_file* file) {
  // priv is NULL after a failed open, which free accepts. Buffer files stay on disk.
  free(file->priv);
}

// The last two hooks are NULL, so reads and writes reach the placeholder file itself.
const struct phone_dev_model phone_dev_adf_model = {
    "adf", adf_match, adf_open, adf_ioctl, adf_release, NULL, NULL,
};
