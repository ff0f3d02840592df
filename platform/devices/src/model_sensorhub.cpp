// The sensor hub's calibration nodes
// "/sys/class/zelq_sensorhub/sensor_hub/calibrator_cmd" and
// ".../calibrator_data": plain files under the root, with a model of the
// hub on the command node. Each command written is logged to
// "<root>/host/devices/sensorhub.log" ("cmd <text>", or "bad <text>") and
// answered at once, before the write returns, by rewriting the answer node
// as the rules of "<root>/host/devices/sensorhub.conf" say (read at every
// command, so a test or a user may change them at any time).
#include <devices/sim_devices.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <platform/root_files.h>

#include "device_model.h"
#include "sensorhub_rules.h"
#include "sim_files.h"

namespace {

const size_t kMaxCommand = 128;
const size_t kMaxRules = 8192;

// The numbers of a command: digits, at most 9 of them.
bool take_number(const char** p, const char* end, int* out) {
  const char* s = *p;
  int v = 0, digits = 0;
  while (s < end && *s >= '0' && *s <= '9' && digits < 9) {
    v = v * 10 + (*s - '0');
    s++;
    digits++;
  }
  if (digits == 0 || (s < end && *s >= '0' && *s <= '9')) return false;
  *p = s;
  *out = v;
  return true;
}

// Matches one field of a rule ("*" or a number) against `v`.
bool field_matches(const char* word, int v) {
  if (strcmp(word, "*") == 0) return true;
  char* end = nullptr;
  long n = strtol(word, &end, 10);
  return end != word && *end == '\0' && n == v;
}

int hub_match(const char* phone_path, unsigned*) {
  return strcmp(phone_path, SIM_SENSORHUB_CMD) == 0;
}

// The node is opened for writing: never through a link out of the root.
int hub_open(phone_dev_file*, const char* host_path, int flags) {
  return phone_open_beneath(host_path, flags, 0644);
}

int hub_ioctl(phone_dev_file*, unsigned long, void*) {
  errno = ENOTTY;
  return -1;
}

void answer_command(const sensorhub_command& c) {
  char rules[kMaxRules];
  int n = sim_read_file(SIM_SENSORHUB_CONF, rules, sizeof rules);
  char word[kMaxCommand];
  sensorhub_answer_kind kind =
      sensorhub_answer(rules, n < 0 ? 0 : (size_t)n, &c, word, sizeof word);
  switch (kind) {
    case SENSORHUB_KEEP:
      break;
    case SENSORHUB_EMPTY:
      sim_write_file(SIM_SENSORHUB_DATA, "");
      break;
    case SENSORHUB_ABSENT:
      phone_unlink(SIM_SENSORHUB_DATA);
      break;
    case SENSORHUB_TEXT: {
      char text[kMaxCommand + 2];
      snprintf(text, sizeof text, "%s\n", word);
      sim_write_file(SIM_SENSORHUB_DATA, text);
      break;
    }
  }
}

ssize_t hub_write(phone_dev_file*, const void* buf, size_t len) {
  char text[kMaxCommand + 1];
  size_t n = len < kMaxCommand ? len : kMaxCommand;
  memcpy(text, buf, n);
  text[n] = '\0';
  sensorhub_command c;
  if (sensorhub_parse_command(text, n, &c) != 0) {
    sim_log_line(SIM_SENSORHUB_LOG, "bad %s", text);
    errno = EINVAL;
    return -1;
  }
  sim_log_line(SIM_SENSORHUB_LOG, "cmd %.*s", (int)strcspn(text, "\n"), text);
  answer_command(c);
  return (ssize_t)len;
}

}  // namespace

int sensorhub_parse_command(const char* text, size_t len,
                            sensorhub_command* out) {
  const char* p = text;
  const char* end = text + len;
  if (len > 0 && end[-1] == '\n') end--;
  sensorhub_command c = {0, 0, 0, 0};
  if (!take_number(&p, end, &c.cmd) || p == end || *p++ != ' ' ||
      !take_number(&p, end, &c.type))
    return -1;
  if (p < end) {
    if (*p++ != ' ' || !take_number(&p, end, &c.param)) return -1;
    c.has_param = 1;
  }
  if (p != end) return -1;
  *out = c;
  return 0;
}

sensorhub_answer_kind sensorhub_answer(const char* rules, size_t len,
                                       const sensorhub_command* c, char* out,
                                       size_t outlen) {
  size_t at = 0;
  while (at < len) {
    size_t stop = at;
    while (stop < len && rules[stop] != '\n') stop++;
    char line[256];
    size_t n = stop - at < sizeof line - 1 ? stop - at : sizeof line - 1;
    memcpy(line, rules + at, n);
    line[n] = '\0';
    at = stop + 1;
    char verb[16], cmd[16], type[16], word[128];
    if (sscanf(line, "%15s %15s %15s %127s", verb, cmd, type, word) != 4 ||
        strcmp(verb, "answer") != 0 || !field_matches(cmd, c->cmd) ||
        !field_matches(type, c->type))
      continue;
    if (strcmp(word, "keep") == 0) return SENSORHUB_KEEP;
    if (strcmp(word, "empty") == 0) return SENSORHUB_EMPTY;
    if (strcmp(word, "absent") == 0) return SENSORHUB_ABSENT;
    if (outlen > 0) snprintf(out, outlen, "%s", word);
    return SENSORHUB_TEXT;
  }
  return SENSORHUB_KEEP;
}

const struct phone_dev_model phone_dev_sensorhub_model = {
    "sensorhub", hub_match, hub_open, hub_ioctl, nullptr, nullptr, hub_write,
};
