// The FM receiver behind "/dev/fm" (a plain file under the root marks the
// chip present). Its controls take the phone's request numbers literally:
// power up 0xc004f500, power down 0xc004f501, tune 0xc004f502, seek
// 0xc004f503, signal strength 0xc004f507, status 0xc004f547. Records: the
// frequency (100 kHz units) is the 16-bit word at offset 4 of power up and
// tune; seek reads the direction at offset 4 and the frequency at offset 6
// and writes the station found there; the strength is an int written back;
// status fills 12 bytes (status byte 0, the signed strength at offset 4, the
// tuned frequency at offset 8). Answers come from
// "<root>/host/devices/fm.conf" (one line of words, read at every control):
//   stations=1012,1050:120  the stations a seek can find (none: it fails),
//                           each with its own strength after ':' if given
//   strength=60             the strength of a station without its own
//   fail=up,seek,...        controls that fail with EIO
//   seek_stuck=980          every seek answers this frequency
//   seek_step=2             every seek answers its start plus this
//   wrap=1                  a seek past the last station finds the first
// Without the file a good receiver answers: one station at 101.2 MHz,
// strength 60. Every control and the close are logged to
// "<root>/host/devices/fm.log" as "<name> <record hex>[ -> <answer>]".
#include "device_model.h"

#include <devices/sim_devices.h>
#include <platform/phone_root.h>
#include <platform/root_files.h>

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim_files.h"

static const char kNode[] = "/dev/fm";
static const char kConf[] = SIM_DEVICES_DIR "/fm.conf";
static const char kLog[] = SIM_DEVICES_DIR "/fm.log";
static const char kDefaultConf[] = "stations=1012 strength=60";

static int fm_match(const char* phone_path_, unsigned ids[3]) {
  (void)ids;
  return sim_node_present(phone_path_, kNode);
}

// One open's receiver: the frequency it is tuned to (0 before power up).
struct fm_open_state {
  int freq;
};

static int fm_open(struct phone_dev_file* file, const char* host_path,
                   int flags) {
  int fd = phone_open_regular(host_path, flags & ~(O_CREAT | O_TRUNC), 0);
  if (fd < 0) return -1;
  file->priv = calloc(1, sizeof(struct fm_open_state));
  if (file->priv == NULL) {
    close(fd);
    errno = ENOMEM;
    return -1;
  }
  return fd;
}

// The first station above `from` (up) or below it (down), or -1; with
// wrap=1 the search goes on from the band's other end.
static int seek_station(const char* conf, int from, int up) {
  long stuck = sim_word_long(conf, "seek_stuck", 0);
  if (stuck > 0) return (int)stuck;
  long step = sim_word_long(conf, "seek_step", 0);
  if (step > 0) return from + (int)step;
  char list[256];
  if (!sim_word_str(conf, "stations", list, sizeof list)) return -1;
  int best = -1, lowest = -1, highest = -1;
  for (char *save = NULL, *w = strtok_r(list, ",", &save); w;
       w = strtok_r(NULL, ",", &save)) {
    int f = atoi(w);
    if (f <= 0) continue;
    if (lowest < 0 || f < lowest) lowest = f;
    if (f > highest) highest = f;
    if (up && f > from && (best < 0 || f < best)) best = f;
    if (!up && f < from && (best < 0 || f > best)) best = f;
  }
  if (best < 0 && sim_word_long(conf, "wrap", 0) != 0)
    best = up ? lowest : highest;
  return best;
}

// The strength at `freq`: the station's own value, else strength=.
static int32_t strength_at(const char* conf, int freq) {
  char list[256];
  if (sim_word_str(conf, "stations", list, sizeof list)) {
    for (char *save = NULL, *w = strtok_r(list, ",", &save); w;
         w = strtok_r(NULL, ",", &save)) {
      const char* colon = strchr(w, ':');
      if (colon != NULL && atoi(w) == freq) return (int32_t)atol(colon + 1);
    }
  }
  return (int32_t)sim_word_long(conf, "strength", 60);
}

static int fm_ioctl(struct phone_dev_file* file, unsigned long request,
                    void* arg) {
  struct fm_open_state* rx = (struct fm_open_state*)file->priv;
  char conf[512];
  if (sim_read_file(kConf, conf, sizeof conf) < 0)
    snprintf(conf, sizeof conf, "%s", kDefaultConf);
  const char* name;
  size_t len;
  switch ((uint32_t)request) {
    case 0xc004f500u:
      name = "up";
      len = 6;
      break;
    case 0xc004f501u:
      name = "down";
      len = 4;
      break;
    case 0xc004f502u:
      name = "tune";
      len = 6;
      break;
    case 0xc004f503u:
      name = "seek";
      len = 8;
      break;
    case 0xc004f507u:
      name = "strength";
      len = 0;
      break;
    case 0xc004f547u:
      name = "status";
      len = 0;
      break;
    default:
      errno = ENOTTY;
      return -1;
  }
  if (arg == NULL) {
    errno = EFAULT;
    return -1;
  }
  unsigned char* rec = (unsigned char*)arg;
  char hex[64];
  sim_hex(rec, len, hex, sizeof hex);
  if (sim_word_lists(conf, "fail", name)) {
    sim_log_line(kLog, "%s %s -> error %d", name, hex, EIO);
    errno = EIO;
    return -1;
  }
  if (strcmp(name, "seek") == 0) {
    int from = rec[6] | (rec[7] << 8);
    int found = seek_station(conf, from, rec[4] != 0);
    if (found < 0) {
      sim_log_line(kLog, "seek %s -> error %d", hex, ETIMEDOUT);
      errno = ETIMEDOUT;
      return -1;
    }
    rec[6] = (unsigned char)(found & 0xff);
    rec[7] = (unsigned char)(found >> 8);
    sim_log_line(kLog, "seek %s -> %d", hex, found);
    return 0;
  }
  if (strcmp(name, "strength") == 0) {
    int32_t value = strength_at(conf, rx->freq);
    memcpy(arg, &value, sizeof value);
    sim_log_line(kLog, "strength -> %d", (int)value);
    return 0;
  }
  if (strcmp(name, "status") == 0) {
    int32_t value = strength_at(conf, rx->freq);
    uint32_t freq = (uint32_t)rx->freq;
    memset(rec, 0, 12);
    memcpy(rec + 4, &value, sizeof value);
    memcpy(rec + 8, &freq, sizeof freq);
    sim_log_line(kLog, "status -> %d %d", (int)freq, (int)value);
    return 0;
  }
  if (strcmp(name, "up") == 0 || strcmp(name, "tune") == 0)
    rx->freq = rec[4] | (rec[5] << 8);
  sim_log_line(kLog, "%s %s", name, hex);
  return 0;
}

static void fm_release(struct phone_dev_file* file) {
  free(file->priv);
  file->priv = NULL;
  sim_log_line(kLog, "close");
}

const struct phone_dev_model phone_dev_fm_model = {
    "fm", fm_match, fm_open, fm_ioctl, fm_release, NULL, NULL,
};
