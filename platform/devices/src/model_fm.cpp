// The FM receiver behind "/dev/fm" (a plain file under the root marks the
// chip present). Its controls take the phone's request numbers literally:
// power up 0xc004f500, power down 0xc004f501, tune 0xc004f502, seek
// 0xc004f503, signal strength 0xc004f507. Records: the frequency (100 kHz
// units) is the 16-bit word at offset 4 of power up and tune; seek reads
// the direction at offset 4 and the frequency at offset 6 and writes the
// station found there; the strength is an int written back. Answers come
// from "<root>/host/devices/fm.conf" (one line of words, read at every
// control):
//   stations=1012,1050   the stations a seek can find (none: it fails)
//   strength=60          the strength the driver reports
//   fail=up,seek,...     controls that fail with EIO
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

static int fm_open(struct phone_dev_file* file, const char* host_path,
                   int flags) {
  (void)file;
  return phone_open_regular(host_path, flags & ~(O_CREAT | O_TRUNC), 0);
}

// The first station above `from` (up) or below it (down), or -1.
static int seek_station(const char* conf, int from, int up) {
  char list[256];
  if (!sim_word_str(conf, "stations", list, sizeof list)) return -1;
  int best = -1;
  for (char *save = NULL, *w = strtok_r(list, ",", &save); w;
       w = strtok_r(NULL, ",", &save)) {
    int f = atoi(w);
    if (f <= 0) continue;
    if (up && f > from && (best < 0 || f < best)) best = f;
    if (!up && f < from && (best < 0 || f > best)) best = f;
  }
  return best;
}

static int fm_ioctl(struct phone_dev_file* file, unsigned long request,
                    void* arg) {
  (void)file;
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
    int32_t value = (int32_t)sim_word_long(conf, "strength", 60);
    memcpy(arg, &value, sizeof value);
    sim_log_line(kLog, "strength -> %d", (int)value);
    return 0;
  }
  sim_log_line(kLog, "%s %s", name, hex);
  return 0;
}

static void fm_release(struct phone_dev_file* file) {
  (void)file;
  sim_log_line(kLog, "close");
}

const struct phone_dev_model phone_dev_fm_model = {
    "fm", fm_match, fm_open, fm_ioctl, fm_release, NULL, NULL,
};
