// The voice wake-up DSP behind "/dev/rt5512" (a plain file under the root
// marks it present). Every open gets its own stream: the descriptor is one
// end of a socket pair, so reads and polls are the plain calls, and the
// model writes its event bytes into the other end. Writes and the stop
// control are the model's: every write is logged as
// "write <length> <first bytes hex>[ -> <taken>]" and the stop control as
// "ioctl 2", the close as "close", to "<root>/host/devices/rt5512.log".
// "<root>/host/devices/rt5512.conf" (one line of words, read at every
// call) scripts the DSP:
//   accept=N      each write takes at most N bytes (a short model load)
//   wake=1        once "1" (start recognition) is written, a wake-up (byte
//                 1) is reported; wake=0 reports nothing by itself
//   stop=byte     the stop control reports one byte 0 (recognition ended);
//   stop=eof      it hangs the stream up instead; stop=none does neither;
//   stop=wake     a late wake-up (byte 1), then byte 0
// Without the file the DSP wakes up and reports byte 0 on the stop.
// sim_wakeup_dsp_send() lets a test report bytes at any moment.
#include "device_model.h"

#include <devices/sim_devices.h>
#include <platform/phone_root.h>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim_files.h"

static const char kNode[] = "/dev/rt5512";
static const char kConf[] = SIM_DEVICES_DIR "/rt5512.conf";
static const char kLog[] = SIM_DEVICES_DIR "/rt5512.log";
static const unsigned long kStopRecognition = 2;
enum { kMaxOpen = 8 };
static const size_t kLoggedBytes = 8;

// The model's ends of the open streams, for sim_wakeup_dsp_send.
static pthread_mutex_t s_peers_lock = PTHREAD_MUTEX_INITIALIZER;
static int s_peers[kMaxOpen] = {-1, -1, -1, -1, -1, -1, -1, -1};  // guarded

static void read_conf(char* conf, size_t len) {
  if (sim_read_file(kConf, conf, len) < 0) conf[0] = '\0';
}

static int dsp_match(const char* phone_path_, unsigned ids[3]) {
  (void)ids;
  return sim_node_present(phone_path_, kNode);
}

static int dsp_open(struct phone_dev_file* file, const char* host_path,
                    int flags) {
  (void)host_path;
  (void)flags;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  pthread_mutex_lock(&s_peers_lock);
  int slot = -1;
  for (int i = 0; i < kMaxOpen && slot < 0; i++)
    if (s_peers[i] < 0) slot = i;
  if (slot >= 0) s_peers[slot] = sv[1];
  pthread_mutex_unlock(&s_peers_lock);
  if (slot < 0) {
    close(sv[0]);
    close(sv[1]);
    errno = EMFILE;
    return -1;
  }
  file->priv = (void*)(intptr_t)slot;
  return sv[0];
}

// Writes `len` event bytes into the stream of `slot`; 0 or -1.
static int report(int slot, const void* bytes, size_t len) {
  pthread_mutex_lock(&s_peers_lock);
  int fd = s_peers[slot];
  ssize_t n = fd >= 0 ? send(fd, bytes, len, MSG_NOSIGNAL | MSG_DONTWAIT) : -1;
  pthread_mutex_unlock(&s_peers_lock);
  return n == (ssize_t)len ? 0 : -1;
}

static ssize_t dsp_write(struct phone_dev_file* file, const void* buf,
                         size_t len) {
  char conf[256];
  read_conf(conf, sizeof conf);
  long accept = sim_word_long(conf, "accept", -1);
  size_t taken = accept >= 0 && (size_t)accept < len ? (size_t)accept : len;
  const unsigned char* p = (const unsigned char*)buf;
  char hex[3 * kLoggedBytes + 1];
  sim_hex(p, len < kLoggedBytes ? len : kLoggedBytes, hex, sizeof hex);
  const char* more = len > kLoggedBytes ? " ..." : "";
  if (taken < len)
    sim_log_line(kLog, "write %zu %s%s -> %zu", len, hex, more, taken);
  else
    sim_log_line(kLog, "write %zu %s%s", len, hex, more);
  if (len == 1 && p[0] == '1' && sim_word_long(conf, "wake", 1) == 1) {
    unsigned char wake = 1;
    report((int)(intptr_t)file->priv, &wake, 1);
  }
  return (ssize_t)taken;
}

static int dsp_ioctl(struct phone_dev_file* file, unsigned long request,
                     void* arg) {
  (void)arg;
  if (request != kStopRecognition) {
    errno = ENOTTY;
    return -1;
  }
  sim_log_line(kLog, "ioctl 2");
  char conf[256], stop[16] = "byte";
  read_conf(conf, sizeof conf);
  sim_word_str(conf, "stop", stop, sizeof stop);
  int slot = (int)(intptr_t)file->priv;
  if (strcmp(stop, "byte") == 0) {
    unsigned char ended = 0;
    report(slot, &ended, 1);
  } else if (strcmp(stop, "wake") == 0) {
    unsigned char late[2] = {1, 0};
    report(slot, late, sizeof late);
  } else if (strcmp(stop, "eof") == 0) {
    pthread_mutex_lock(&s_peers_lock);
    if (s_peers[slot] >= 0) shutdown(s_peers[slot], SHUT_WR);
    pthread_mutex_unlock(&s_peers_lock);
  }
  return 0;
}

static void dsp_release(struct phone_dev_file* file) {
  int slot = (int)(intptr_t)file->priv;
  pthread_mutex_lock(&s_peers_lock);
  if (s_peers[slot] >= 0) close(s_peers[slot]);
  s_peers[slot] = -1;
  pthread_mutex_unlock(&s_peers_lock);
  sim_log_line(kLog, "close");
}

int sim_wakeup_dsp_send(const void* bytes, size_t len) {
  int sent = 0;
  pthread_mutex_lock(&s_peers_lock);
  for (int i = 0; i < kMaxOpen; i++) {
    if (s_peers[i] < 0) continue;
    if (send(s_peers[i], bytes, len, MSG_NOSIGNAL | MSG_DONTWAIT) ==
        (ssize_t)len)
      sent++;
  }
  pthread_mutex_unlock(&s_peers_lock);
  return sent;
}

const struct phone_dev_model phone_dev_wakeup_dsp_model = {
    "wakeup-dsp", dsp_match, dsp_open, dsp_ioctl, dsp_release, NULL, dsp_write,
};
