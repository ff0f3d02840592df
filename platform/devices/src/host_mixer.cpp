// The host's sound card mixers. Card N exists while
// "<root>/host/devices/mixerN.conf" does: one control a line,
// "name=value[,value...]" (the values it starts with; their number is the
// control's value count), '#' starting a comment. No file: no card; no line
// of a name: no such control. Every value set is appended to
// "<root>/host/devices/mixerN.log" as "<name>[<index>]=<value>", so tests
// and tools see the history of every control.
#include <tinyalsa/asoundlib.h>

#include <devices/sim_devices.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sim_files.h"

namespace {

enum { kMaxControls = 32, kMaxValues = 8, kNameMax = 64, kConfMax = 4096 };

}  // namespace

struct mixer_ctl {
  char name[kNameMax];
  int count;
  int values[kMaxValues];
  struct mixer* owner;
};

struct mixer {
  unsigned card;
  int count;
  mixer_ctl controls[kMaxControls];
};

namespace {

// Reads one "name=v1,v2" line into `ctl`; 0, or -1 for a line to skip.
int parse_control(const char* line, size_t len, mixer_ctl* ctl) {
  const char* eq = (const char*)memchr(line, '=', len);
  size_t name_len = eq ? (size_t)(eq - line) : len;
  if (name_len == 0 || name_len >= kNameMax || line[0] == '#') return -1;
  memcpy(ctl->name, line, name_len);
  ctl->name[name_len] = '\0';
  ctl->count = 1;
  memset(ctl->values, 0, sizeof ctl->values);
  if (eq == nullptr) return 0;
  ctl->count = 0;
  const char* p = eq + 1;
  const char* end = line + len;
  while (p < end && ctl->count < kMaxValues) {
    char* stop;
    long v = strtol(p, &stop, 0);
    if (stop == p) break;
    ctl->values[ctl->count++] = (int)v;
    p = stop;
    if (p < end && *p == ',') p++;
  }
  if (ctl->count == 0) ctl->count = 1;
  return 0;
}

}  // namespace

extern "C" {

struct mixer* mixer_open(unsigned int card) {
  char path[64], conf[kConfMax];
  snprintf(path, sizeof path, SIM_DEVICES_DIR "/mixer%u.conf", card);
  if (sim_read_file(path, conf, sizeof conf) < 0) return nullptr;
  mixer* m = (mixer*)calloc(1, sizeof(mixer));
  if (m == nullptr) return nullptr;
  m->card = card;
  for (char* line = conf; *line != '\0' && m->count < kMaxControls;) {
    size_t len = strcspn(line, "\n");
    if (parse_control(line, len, &m->controls[m->count]) == 0)
      m->controls[m->count++].owner = m;
    line += len;
    if (*line == '\n') line++;
  }
  return m;
}

void mixer_close(struct mixer* mixer) {
  free(mixer);
}

struct mixer_ctl* mixer_get_ctl_by_name(struct mixer* mixer, const char* name) {
  if (mixer == nullptr || name == nullptr) return nullptr;
  for (int i = 0; i < mixer->count; i++)
    if (strcmp(mixer->controls[i].name, name) == 0) return &mixer->controls[i];
  return nullptr;
}

int mixer_ctl_set_value(struct mixer_ctl* ctl, unsigned int id, int value) {
  if (ctl == nullptr || id >= (unsigned)ctl->count) return -EINVAL;
  ctl->values[id] = value;
  char path[64];
  snprintf(path, sizeof path, SIM_DEVICES_DIR "/mixer%u.log", ctl->owner->card);
  sim_log_line(path, "%s[%u]=%d", ctl->name, id, value);
  return 0;
}

}  // extern "C"
