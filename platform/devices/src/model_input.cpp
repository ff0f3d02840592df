// Simulated input event devices "/dev/input/eventN". On the host such a node
// is a Unix seqpacket socket served by a test or a tool (sim_input.h): every
// open connects and gets its own stream, poll works, and every read returns
// one record. The name and axis controls are answered from
// "<root>/host/devices/input-eventN.conf". A node that is not a socket opens
// as the plain file it is.
#include "device_model.h"
#include "sim_files.h"

#include <devices/sim_devices.h>
#include <platform/root_files.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

struct input_model {
  char conf[4096];
};

static int input_match(const char* p, unsigned ids[3]) {
  int n = -1;
  return sscanf(p, "/dev/input/event%u%n", &ids[1], &n) == 1 && n > 0 &&
         p[n] == '\0';
}

// Connects to the socket node through an O_PATH descriptor, so the length of
// the root never meets the socket address limit.
static int connect_node(const char* host_path, int flags) {
  int path_fd = open(host_path, O_PATH | O_CLOEXEC);
  if (path_fd < 0) return -1;
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d", path_fd);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  int rc = fd < 0 ? -1 : connect(fd, (struct sockaddr*)&addr, sizeof addr);
  int err = errno;
  close(path_fd);
  if (rc != 0) {
    if (fd >= 0) close(fd);
    errno = err;
    return -1;
  }
  if (flags & O_NONBLOCK) fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

static int input_open(struct phone_dev_file* file, const char* host_path,
                      int flags) {
  struct stat st;
  if (lstat(host_path, &st) != 0) return -1;
  if (!S_ISSOCK(st.st_mode)) return phone_open_regular(host_path, flags, 0);
  struct input_model* m = (struct input_model*)calloc(1, sizeof *m);
  if (m == NULL) {
    errno = ENOMEM;
    return -1;
  }
  char conf[64];
  snprintf(conf, sizeof conf, SIM_DEVICES_DIR "/input-event%u.conf",
           file->ids[1]);
  sim_read_file(conf, m->conf, sizeof m->conf);
  int fd = connect_node(host_path, flags);
  if (fd < 0) {
    free(m);
    return -1;
  }
  file->priv = m;
  return fd;
}

// The "axis code=C min=A max=B" line of `code`; 1 when listed.
static int find_axis(const char* conf, int code, struct input_absinfo* info) {
  char key[32];
  snprintf(key, sizeof key, "axis code=%d ", code);
  const char* line = strstr(conf, key);
  if (line == NULL) return 0;
  memset(info, 0, sizeof *info);
  info->minimum = (int)sim_word_long(line, "min", 0);
  info->maximum = (int)sim_word_long(line, "max", 0);
  return 1;
}

static int input_ioctl(struct phone_dev_file* file, unsigned long request,
                       void* arg) {
  struct input_model* m = (struct input_model*)file->priv;
  if (m == NULL || _IOC_TYPE(request) != 'E' || arg == NULL) {
    errno = m == NULL || arg != NULL ? ENOTTY : EFAULT;
    return -1;
  }
  unsigned nr = _IOC_NR(request), len = _IOC_SIZE(request);
  if (nr == 0x06 && len > 0) {  // EVIOCGNAME(len)
    char name[256] = "";
    sim_word_str(m->conf, "name", name, sizeof name);
    size_t n = strlen(name) + 1 < len ? strlen(name) + 1 : len;
    memcpy(arg, name, n);
    ((char*)arg)[n - 1] = '\0';
    return (int)n;
  }
  if (nr >= 0x40 && nr < 0x40 + ABS_CNT &&
      len == sizeof(struct input_absinfo)) {  // EVIOCGABS
    if (!strstr(m->conf, "axis ")) {
      errno = EINVAL;
      return -1;
    }
    struct input_absinfo info;
    memset(&info, 0, sizeof info);
    find_axis(m->conf, (int)(nr - 0x40), &info);
    memcpy(arg, &info, sizeof info);
    return 0;
  }
  if (nr >= 0x20 && nr < 0x20 + EV_CNT) {  // EVIOCGBIT(type, len)
    memset(arg, 0, len);
    if (nr - 0x20 == EV_ABS) {
      struct input_absinfo info;
      for (unsigned code = 0; code < ABS_CNT && code / 8 < len; code++)
        if (find_axis(m->conf, (int)code, &info))
          ((unsigned char*)arg)[code / 8] |= 1u << (code % 8);
    }
    return (int)len;
  }
  errno = ENOTTY;
  return -1;
}

static void input_release(struct phone_dev_file* file) {
  free(file->priv);
}

const struct phone_dev_model phone_dev_input_model = {
    "input", input_match, input_open, input_ioctl, input_release, NULL, NULL,
};
