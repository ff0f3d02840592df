// The NFC controller's kernel driver behind "/dev/sec-nfc" (a plain file
// under the root marks it present). The mode control 0x40045301 (2 =
// bootloader, 1 = full-power NCI) and the two pulse controls 0x40045302 and
// 0x40045303 take their int argument by value. A write of a known request
// queues its answer, which the next reads hand out:
//   bootloader mode:  00 01 00 00  -> 18 bytes 81 00 0e 00 81 ...
//   NCI mode:         20 00 01 01  -> 40 00 03 00 10 01 (CORE_RESET_RSP)
//                     20 01 00     -> 23 bytes 40 01 14 00 ... (CORE_INIT_RSP,
//                                     firmware 2.4.513 in bytes 19 to 21)
// A request in the wrong mode, or an unknown one, is taken and not answered;
// a read with no answer waiting returns 0. "<root>/host/devices/sec-nfc.conf"
// (one line of words, read at every call) makes the controller bad:
//   wrong=boot,reset,init   that answer has one checked byte wrong
//   short=boot,reset,init   that answer is one byte short
//   silent=boot,reset,init  that request gets no answer
//   fail=mode,pulse         those controls fail with EIO
// Every call is logged to "<root>/host/devices/sec-nfc.log" as
// "ioctl <request hex> <arg>", "write <hex>", "read <asked> -> <given>" and
// "close".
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

static const char kNode[] = "/dev/sec-nfc";
static const char kConf[] = SIM_DEVICES_DIR "/sec-nfc.conf";
static const char kLog[] = SIM_DEVICES_DIR "/sec-nfc.log";
static const unsigned long kSetMode = 0x40045301UL;
static const unsigned long kPulseA = 0x40045302UL;
static const unsigned long kPulseB = 0x40045303UL;
enum { kModeBootloader = 2, kModeNci = 1, kAnswerMax = 32 };

struct nfc_driver_file {
  int mode;
  unsigned char answer[kAnswerMax];
  size_t answer_len;
};

struct nfc_answer {
  const char* name;  // the word of the configuration
  int mode;
  unsigned char request[4];
  size_t request_len;
  unsigned char answer[kAnswerMax];
  size_t answer_len;
  size_t wrong_at;  // a checked byte
};

static const struct nfc_answer kAnswers[] = {
    {"boot",
     kModeBootloader,
     {0x00, 0x01, 0x00, 0x00},
     4,
     {0x81, 0x00, 0x0e, 0x00, 0x81, 0x02, 0x11, 0x00, 0x00, 0x20, 0x00, 0x00,
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
     18,
     4},
    {"reset",
     kModeNci,
     {0x20, 0x00, 0x01, 0x01},
     4,
     {0x40, 0x00, 0x03, 0x00, 0x10, 0x01},
     6,
     5},
    {"init",
     kModeNci,
     {0x20, 0x01, 0x00},
     3,
     {0x40, 0x01, 0x14, 0x00, 0x03, 0x0e, 0x02, 0x00, 0x03, 0x01, 0x02, 0x03,
      0x80, 0x00, 0xff, 0xff, 0x00, 0x00, 0x01, 0x24, 0x02, 0x01, 0x00},
     23,
     2},
};

static void read_conf(char* conf, size_t len) {
  if (sim_read_file(kConf, conf, len) < 0) conf[0] = '\0';
}

static int nfc_match(const char* phone_path_, unsigned ids[3]) {
  (void)ids;
  return sim_node_present(phone_path_, kNode);
}

static int nfc_open(struct phone_dev_file* file, const char* host_path,
                    int flags) {
  struct nfc_driver_file* state =
      (struct nfc_driver_file*)calloc(1, sizeof *state);
  if (state == NULL) {
    errno = ENOMEM;
    return -1;
  }
  int fd = phone_open_regular(host_path, flags & ~(O_CREAT | O_TRUNC), 0);
  if (fd < 0) {
    free(state);
    return -1;
  }
  file->priv = state;
  return fd;
}

static int nfc_ioctl(struct phone_dev_file* file, unsigned long request,
                     void* arg) {
  struct nfc_driver_file* state = (struct nfc_driver_file*)file->priv;
  long value = (long)(intptr_t)arg;
  const char* kind = request == kSetMode                        ? "mode"
                     : request == kPulseA || request == kPulseB ? "pulse"
                                                                : NULL;
  if (kind == NULL) {
    errno = ENOTTY;
    return -1;
  }
  char conf[256];
  read_conf(conf, sizeof conf);
  if (sim_word_lists(conf, "fail", kind)) {
    sim_log_line(kLog, "ioctl %lx %ld -> error %d", request, value, EIO);
    errno = EIO;
    return -1;
  }
  sim_log_line(kLog, "ioctl %lx %ld", request, value);
  if (request == kSetMode) {
    state->mode = (int)value;
    state->answer_len = 0;
  }
  return 0;
}

static ssize_t nfc_write(struct phone_dev_file* file, const void* buf,
                         size_t len) {
  struct nfc_driver_file* state = (struct nfc_driver_file*)file->priv;
  const unsigned char* p = (const unsigned char*)buf;
  char hex[3 * 16 + 4];
  sim_hex(p, len < 16 ? len : 16, hex, sizeof hex);
  sim_log_line(kLog, "write %s", hex);
  char conf[256];
  read_conf(conf, sizeof conf);
  state->answer_len = 0;
  for (const struct nfc_answer& a : kAnswers) {
    if (a.mode != state->mode || a.request_len != len ||
        memcmp(a.request, p, len) != 0)
      continue;
    if (sim_word_lists(conf, "silent", a.name)) break;
    memcpy(state->answer, a.answer, a.answer_len);
    state->answer_len = a.answer_len;
    if (sim_word_lists(conf, "wrong", a.name))
      state->answer[a.wrong_at] ^= 0x40;
    if (sim_word_lists(conf, "short", a.name)) state->answer_len--;
    break;
  }
  return (ssize_t)len;
}

static ssize_t nfc_read(struct phone_dev_file* file, void* buf, size_t count) {
  struct nfc_driver_file* state = (struct nfc_driver_file*)file->priv;
  size_t n = state->answer_len < count ? state->answer_len : count;
  memcpy(buf, state->answer, n);
  state->answer_len = 0;
  sim_log_line(kLog, "read %zu -> %zu", count, n);
  return (ssize_t)n;
}

static void nfc_release(struct phone_dev_file* file) {
  free(file->priv);
  file->priv = NULL;
  sim_log_line(kLog, "close");
}

const struct phone_dev_model phone_dev_nfc_driver_model = {
    "nfc-driver", nfc_match, nfc_open,  nfc_ioctl,
    nfc_release,  nfc_read,  nfc_write,
};
