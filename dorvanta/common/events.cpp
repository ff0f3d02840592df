// Input event reader over the device seam.
#include "events.h"

#include "common_log.h"

#include <devices/device_seam.h>
#include <platform/phone_root.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>

// Only the input thread reads; ev_init runs before it starts.
static struct {
  struct pollfd fds[EV_MAX_DEVICES];
  unsigned count;
} ev_devices;

int ev_init(void) {
  DIR* dir = opendir(phone_path("/dev/input"));
  if (dir == NULL) return 0;
  struct dirent* de;
  while (ev_devices.count < EV_MAX_DEVICES && (de = readdir(dir)) != NULL) {
    if (strncmp(de->d_name, "event", 5) != 0) continue;
    int fd = phone_dev_openat(dirfd(dir), de->d_name, O_RDONLY);
    if (fd < 0) continue;
    ev_devices.fds[ev_devices.count].fd = fd;
    ev_devices.fds[ev_devices.count].events = POLLIN;
    ev_devices.fds[ev_devices.count].revents = 0;
    ev_devices.count++;
  }
  closedir(dir);
  return 0;
}

int ev_count(void) {
  return (int)ev_devices.count;
}

// Closes device `i` and closes the gap, keeping the table order.
static void drop_device(unsigned i, const char* why) {
  int fd = ev_devices.fds[i].fd;
  LOGI_AS("ev_get", "input device fd %d %s, dropped\n", fd, why);
  phone_dev_close(fd);
  memmove(&ev_devices.fds[i], &ev_devices.fds[i + 1],
          (ev_devices.count - i - 1) * sizeof ev_devices.fds[0]);
  ev_devices.count--;
}

// Reads from the ready devices in table order: the descriptor of the first
// whole event, or -1.
static int read_ready(struct input_event* ev) {
  for (unsigned i = 0; i < ev_devices.count; i++) {
    short revents = ev_devices.fds[i].revents;
    if (revents == 0) continue;
    if (revents & POLLNVAL) {
      drop_device(i--, "is invalid");
      continue;
    }
    // A device that hung up may still hold events: they are read first.
    ssize_t n = phone_dev_read(ev_devices.fds[i].fd, ev, sizeof *ev);
    if (n == (ssize_t)sizeof *ev) return ev_devices.fds[i].fd;
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      drop_device(i--, n == 0 ? "hung up" : "failed");
      continue;
    }
    // A short read: on to the next ready device.
  }
  return -1;
}

int ev_get(struct input_event* ev, int dont_wait) {
  for (;;) {
    for (unsigned i = 0; i < ev_devices.count; i++)
      ev_devices.fds[i].revents = 0;
    int ready =
        phone_dev_poll(ev_devices.fds, ev_devices.count, dont_wait ? 0 : -1);
    if (ready > 0) {
      int fd = read_ready(ev);
      if (fd >= 0) return fd;
    } else if (ready < 0 && errno != EINTR) {
      LOGE_FAIL("poll failed");
      if (dont_wait) return -1;
    }
    if (dont_wait) return -1;
  }
}

void ev_exit(void) {
  for (unsigned i = 0; i < ev_devices.count; i++)
    phone_dev_close(ev_devices.fds[i].fd);
  ev_devices.count = 0;
}
