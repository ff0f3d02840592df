// The socket form of the host IPC layer: the handle table, identity, and
// the waits over ports and channels. Ports live in ipc_ports.cpp, channels
// in ipc_channels.cpp, the frames between them in ipc_frames.cpp.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "ipc_layer.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"
#include "trusty/ipc_host.h"

namespace ipc {
namespace layer {

layer_state g_layer;

namespace {
// Handles in use, kept beside the table so that another thread may read it.
std::atomic<int> g_open_handles{0};
}  // namespace

port_rec* port_of(handle_t h) {
  if (h <= 0 || h > kMaxHandles || g_layer.kinds[h - 1] != HANDLE_PORT)
    return nullptr;
  return &g_layer.ports[h - 1];
}

chan_rec* chan_of(handle_t h) {
  if (h <= 0 || h > kMaxHandles || g_layer.kinds[h - 1] != HANDLE_CHAN)
    return nullptr;
  return &g_layer.chans[h - 1];
}

handle_t new_handle(handle_kind kind) {
  for (int i = 0; i < kMaxHandles; i++) {
    if (g_layer.kinds[i] != HANDLE_FREE) continue;
    g_layer.kinds[i] = kind;
    g_open_handles++;
    if (kind == HANDLE_PORT) {
      g_layer.ports[i] = port_rec{};
      g_layer.ports[i].fd = -1;
    } else {
      g_layer.chans[i] = chan_rec{};
      g_layer.chans[i].fd = -1;
      g_layer.chans[i].inotify_fd = -1;
    }
    return i + 1;
  }
  return ERR_NO_MEMORY;
}

void free_handle(handle_t h) {
  if (h <= 0 || h > kMaxHandles) return;
  if (g_layer.kinds[h - 1] == HANDLE_PORT) g_layer.ports[h - 1] = port_rec{};
  if (g_layer.kinds[h - 1] == HANDLE_CHAN) g_layer.chans[h - 1] = chan_rec{};
  if (g_layer.kinds[h - 1] != HANDLE_FREE) g_open_handles--;
  g_layer.kinds[h - 1] = HANDLE_FREE;
}

int64_t now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int poll_for(pollfd* fds, int nfds, int timeout) {
  if (timeout != 0) send_all_owed();
  int rc;
  do {
    rc = poll(fds, nfds, timeout);
  } while (rc < 0 && errno == EINTR);
  return rc < 0 ? -1 : 0;
}

int valid_port_name(const char* path) {
  if (!path || !path[0]) return 0;
  size_t n = strnlen(path, IPC_PORT_PATH_MAX + 1);
  if (n > IPC_PORT_PATH_MAX) return 0;
  return phone_is_plain_name(path);
}

// A root too deep for a socket address still works from inside it: the
// programs run with the root as their working folder.
int socket_path(const char* name, const char* suffix, char* out,
                size_t outlen) {
  char phone[128];
  int n = snprintf(phone, sizeof(phone), "%s/%s%s", kPortDir, name, suffix);
  if (n < 0 || (size_t)n >= sizeof(phone)) return -1;
  char full[4096];
  if (phone_path_r(phone, full, sizeof(full)) != 0) return -1;
  if (strlen(full) < sizeof(sockaddr_un::sun_path) && strlen(full) < outlen) {
    memcpy(out, full, strlen(full) + 1);
    return 0;
  }
  char cwd[4096];
  if (!getcwd(cwd, sizeof(cwd)) || strcmp(cwd, phone_root()) != 0) return -1;
  n = snprintf(out, outlen, "%s", phone + 1);
  return n > 0 && (size_t)n < sizeof(sockaddr_un::sun_path) ? 0 : -1;
}

int ensure_port_dir() {
  if (phone_mkdir(kPortDir, 0755) == 0 || errno == EEXIST) return 0;
  return -1;
}

sockaddr_un unix_addr(const char* path) {
  sockaddr_un a;
  memset(&a, 0, sizeof(a));
  a.sun_family = AF_UNIX;
  size_t n =
      strnlen(path, sizeof(a.sun_path) - 1);  // callers checked the length
  memcpy(a.sun_path, path, n);
  return a;
}

namespace {

void pump(handle_t h) {
  if (port_rec* p = port_of(h)) pump_port(p);
  if (chan_rec* c = chan_of(h)) pump_chan(c);
}

uint32_t level_events(handle_t h) {
  if (port_rec* p = port_of(h)) return port_events(p);
  if (chan_rec* c = chan_of(h)) return chan_events(c);
  return 0;
}

// Fills `ev`; the edges of a channel are cleared as they are reported.
void report(handle_t h, uint32_t events, uevent_t* ev) {
  ev->handle = h;
  ev->event = events;
  if (port_rec* p = port_of(h)) ev->cookie = p->cookie;
  if (chan_rec* c = chan_of(h)) {
    c->ready_edge = 0;
    c->send_unblocked = 0;
    ev->cookie = c->cookie;
  }
}

// Adds the descriptors `h` waits on to `fds`; returns how many.
int poll_fds(handle_t h, pollfd* fds, int room) {
  if (port_rec* p = port_of(h)) return port_poll_fds(p, fds, room);
  if (chan_rec* c = chan_of(h)) return chan_poll_fds(c, fds, room);
  return 0;
}

int remaining(int64_t deadline) {
  if (deadline < 0) return -1;
  int64_t left = deadline - now_ms();
  return left < 0 ? 0 : (int)left;
}

int64_t deadline_for(uint32_t timeout_ms) {
  return timeout_ms == INFINITE_TIME ? -1 : now_ms() + timeout_ms;
}

}  // namespace
}  // namespace layer

using namespace layer;

int host_init(const uuid_t* self, world_t world) {
  if (self)
    g_layer.self = *self;
  else
    memset(&g_layer.self, 0, sizeof(g_layer.self));
  g_layer.world = world;
  return NO_ERROR;
}

int host_open_handles(void) {
  return g_open_handles.load();
}

int close(handle_t h) {
  if (port_rec* p = port_of(h))
    port_release(p);
  else if (chan_rec* c = chan_of(h))
    chan_release(c);
  else
    return ERR_BAD_HANDLE;
  free_handle(h);
  return NO_ERROR;
}

int set_cookie(handle_t h, void* cookie) {
  if (port_rec* p = port_of(h))
    p->cookie = cookie;
  else if (chan_rec* c = chan_of(h))
    c->cookie = cookie;
  else
    return ERR_BAD_HANDLE;
  return NO_ERROR;
}

int wait(handle_t h, uevent_t* ev, uint32_t timeout_ms) {
  if (!ev) return ERR_INVALID_ARGS;
  if (!port_of(h) && !chan_of(h)) return ERR_BAD_HANDLE;
  int64_t deadline = deadline_for(timeout_ms);
  // One poll a pass: the handle is read only when its descriptors are
  // ready; events already known are reported after a poll without waiting,
  // so they come with whatever arrived meanwhile (a message and the
  // hang-up after it).
  for (;;) {
    bool known = level_events(h) != 0;
    int left = known ? 0 : remaining(deadline);
    pollfd fds[kMaxPending + 1];
    int n = poll_fds(h, fds, kMaxPending + 1);
    if (poll_for(fds, n, left) != 0) return ERR_IO;
    for (int i = 0; i < n; i++) {
      if (fds[i].revents) {
        pump(h);
        break;
      }
    }
    uint32_t events = level_events(h);
    if (events) {
      report(h, events, ev);
      return NO_ERROR;
    }
    if (remaining(deadline) == 0) return ERR_TIMED_OUT;
  }
}

// Reports the first handle, in turn after the one reported last, whose
// events are known already; no descriptor is read. *open_handles counts
// the handles in use.
static int report_known(uevent_t* ev, int* open_handles) {
  *open_handles = 0;
  int found = 0;
  for (int k = 1; k <= kMaxHandles; k++) {
    handle_t h = (g_layer.last_reported + k - 1) % kMaxHandles + 1;
    if (g_layer.kinds[h - 1] == HANDLE_FREE) continue;
    ++*open_handles;
    if (found) continue;
    uint32_t events = level_events(h);
    if (events && ev) {
      g_layer.last_reported = h;
      report(h, events, ev);
      found = 1;
    } else if (events) {
      found = 1;
    }
  }
  return found;
}

// Polls the descriptors of every handle for up to `timeout` ms and reads
// only from the handles whose descriptors are ready.
static int pump_ready(int timeout) {
  pollfd fds[kMaxHandles * 2];
  handle_t owner[kMaxHandles * 2];
  int n = 0;
  for (handle_t h = 1; h <= kMaxHandles; h++) {
    int added = poll_fds(h, fds + n, kMaxHandles * 2 - n);
    for (int i = 0; i < added; i++) owner[n + i] = h;
    n += added;
  }
  if (poll_for(fds, n, timeout) != 0) return ERR_IO;
  handle_t pumped = 0;
  for (int i = 0; i < n; i++) {
    // A port polls its listening socket and its unchecked connections,
    // which sit side by side: one pump serves them all.
    if (!fds[i].revents || owner[i] == pumped) continue;
    pumped = owner[i];
    pump(pumped);
  }
  return NO_ERROR;
}

// Every pass costs one poll over all descriptors, not a receive or an
// accept on every handle. Events already known are reported in turn, but
// only after a poll without waiting has read what is ready, so a handle
// whose event stays set (a port that cannot hand out its connections)
// never hides the others.
int wait_any(uevent_t* ev, uint32_t timeout_ms) {
  if (!ev) return ERR_INVALID_ARGS;
  int64_t deadline = deadline_for(timeout_ms);
  for (;;) {
    int open_handles;
    bool known = report_known(nullptr, &open_handles);
    if (open_handles == 0) return ERR_NOT_FOUND;
    int rc = pump_ready(known ? 0 : remaining(deadline));
    if (rc != NO_ERROR) return rc;
    if (report_known(ev, &open_handles)) return NO_ERROR;
    if (remaining(deadline) == 0) return ERR_TIMED_OUT;
  }
}

}  // namespace ipc
