// Serving simulated input devices: a listening seqpacket socket at the node;
// connections are taken in whenever the device is used, so no thread runs.
#include <devices/sim_input.h>

#include "sim_files.h"

#include <devices/sim_devices.h>
#include <platform/phone_root.h>
#include <platform/root_files.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/input.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Plays input devices to the programs that open them, by sending event records over a listening
// Unix socket. sim_input_create writes the device's configuration and binds the socket; the key,
// trackball and touch calls build their records through sim_input_event, which hands them to
// sim_input_raw for sending to the connected readers. The lock guards the reader list for one
// record at a time, not for a whole frame of records. sim_input_destroy ends the device and frees
// it, so no other call may be running or follow.
enum { kMaxReaders = 32 };

struct sim_input_device {
  pthread_mutex_t lock;
  int listen_fd;
  // The first n_readers entries are open descriptors owned by the device; their order changes when
  // a reader is dropped.
  int readers[kMaxReaders];  // guarded by lock
  int n_readers;             // guarded by lock
  char node[PATH_MAX];       // host path of the socket
};

static int bind_node(const char* host_path) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // bind fails on a path that already exists, so a socket file left by an earlier device is
  // removed first.
  phone_unlink(host_path);
  if (phone_bind_unix(fd, host_path) != 0 || listen(fd, kMaxReaders) != 0) {
    // close may change errno, so the cause of the failure is kept across it.
    int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

static int write_conf(unsigned number, const char* name,
                      const struct sim_input_axis* axes, int n) {
  char text[4096], path[64];
  int used = snprintf(text, sizeof text, "name=%s\n", name ? name : "");
  // An axis line is at most 54 characters, with three numbers of 11 characters, so the 64 bytes
  // held back keep it from being cut.
  for (int i = 0; i < n && used < (int)sizeof text - 64; i++)
    used += snprintf(text + used, sizeof text - used,
                     "axis code=%d min=%d max=%d\n", axes[i].code,
                     axes[i].minimum, axes[i].maximum);
  snprintf(path, sizeof path, SIM_DEVICES_DIR "/input-event%u.conf", number);
  phone_mkdir(SIM_DEVICES_DIR, 0755);
  return sim_write_file(path, text);
}

struct sim_input_device* sim_input_create(unsigned number, const char* name,
                                          const struct sim_input_axis* axes,
                                          int n_axes) {
  struct sim_input_device* dev =
      (struct sim_input_device*)calloc(1, sizeof *dev);
  if (dev == NULL) return NULL;
  char phone[64];
  snprintf(phone, sizeof phone, "/dev/input/event%u", number);
  phone_mkdir("/dev", 0755);
  phone_mkdir("/dev/input", 0755);
  // The configuration is written before the socket is bound, so it is in place by the time a
  // reader can connect. The mutex does not exist yet on this path, so a failure just frees the
  // memory.
  if (phone_path_r(phone, dev->node, sizeof dev->node) != 0 ||
      write_conf(number, name, axes, n_axes) != 0 ||
      (dev->listen_fd = bind_node(dev->node)) < 0) {
    free(dev);
    return NULL;
  }
  pthread_mutex_init(&dev->lock, NULL);
  return dev;
}

// Takes in every pending connection; under dev->lock.
static void accept_pending(struct sim_input_device* dev) {
  // The listening socket is non-blocking, so accept4 fails at once when nobody is waiting and the
  // loop ends. Once the list is full, further connections stay in the queue.
  while (dev->n_readers < kMaxReaders) {
    int fd = accept4(dev->listen_fd, NULL, NULL, SOCK_CLOEXEC);
    if (fd < 0) break;
    dev->readers[dev->n_readers++] = fd;
  }
}

// Counts connections made up to now, including readers that have since closed: those are dropped
// when a send to them fails.
int sim_input_readers(struct sim_input_device* dev) {
  pthread_mutex_lock(&dev->lock);
  accept_pending(dev);
  int n = dev->n_readers;
  pthread_mutex_unlock(&dev->lock);
  return n;
}

int sim_input_raw(struct sim_input_device* dev, const void* bytes, size_t len) {
  pthread_mutex_lock(&dev->lock);
  accept_pending(dev);
  int reached = 0;
  // A failed reader is replaced by the last one and i stays put, so the moved reader gets its
  // turn: with three readers and a failure at 0, reader 2 moves to 0 and is served next.
  // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
  for (int i = 0; i < dev->n_readers;) {
    if (send(dev->readers[i], bytes, len, MSG_NOSIGNAL) == (ssize_t)len) {
      reached++;
      i++;
    } else {  // the reader went away
      close(dev->readers[i]);
      dev->readers[i] = dev->readers[--dev->n_readers];
    }
  }
  pthread_mutex_unlock(&dev->lock);
  return reached;
}

int sim_input_event(struct sim_input_device* dev, int type, int code,
                    int value) {
  struct input_event ev;
  memset(&ev, 0, sizeof ev);
  ev.type = (unsigned short)type;
  ev.code = (unsigned short)code;
  ev.value = value;
  return sim_input_raw(dev, &ev, sizeof ev);
}

int sim_input_key(struct sim_input_device* dev, int code, int value) {
  int n = sim_input_event(dev, EV_KEY, code, value);
  sim_input_event(dev, EV_SYN, SYN_REPORT, 0);
  return n;
}

int sim_input_trackball(struct sim_input_device* dev, int steps) {
  int n = sim_input_event(dev, EV_REL, REL_Y, steps);
  sim_input_event(dev, EV_SYN, SYN_REPORT, 0);
  return n;
}

int sim_input_touch(struct sim_input_device* dev,
                    const struct sim_touch_point* points, int n,
                    int protocol_b) {
  int reached = 0;
  for (int i = 0; i < n; i++) {
    const struct sim_touch_point* p = &points[i];
    if (protocol_b) {
      reached = sim_input_event(dev, EV_ABS, ABS_MT_SLOT, p->slot);
      sim_input_event(dev, EV_ABS, ABS_MT_TRACKING_ID, p->tracking_id);
      // A negative tracking id lifts the finger in that slot, so no position follows.
      if (p->tracking_id < 0) continue;
    }
    reached = sim_input_event(dev, EV_ABS, ABS_MT_POSITION_X, p->x);
    sim_input_event(dev, EV_ABS, ABS_MT_POSITION_Y, p->y);
    if (!protocol_b) sim_input_event(dev, EV_SYN, SYN_MT_REPORT, 0);
  }
  // Without slots, a frame with no fingers is told by a lone SYN_MT_REPORT before the closing
  // SYN_REPORT.
  if (!protocol_b && n == 0)
    reached = sim_input_event(dev, EV_SYN, SYN_MT_REPORT, 0);
  sim_input_event(dev, EV_SYN, SYN_REPORT, 0);
  return reached;
}

void sim_input_hangup(struct sim_input_device* dev) {
  pthread_mutex_lock(&dev->lock);
  // Connections still waiting are taken in first, so they are closed as well. The listening socket
  // stays open, and readers may connect again afterwards.
  accept_pending(dev);
  for (int i = 0; i < dev->n_readers; i++) close(dev->readers[i]);
  dev->n_readers = 0;
  pthread_mutex_unlock(&dev->lock);
}

void sim_input_destroy(struct sim_input_device* dev) {
  if (dev == NULL) return;
  sim_input_hangup(dev);
  close(dev->listen_fd);
  phone_unlink(dev->node);
  pthread_mutex_destroy(&dev->lock);
  free(dev);
}
