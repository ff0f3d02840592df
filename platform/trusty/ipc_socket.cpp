// The socket form of the host IPC layer. Each port is a listening
// SOCK_SEQPACKET socket at "<root>/dev/trusty/<port name>"; each channel is
// one connected socket. The layer reads frames into its own per-channel
// queue of message slots, so events follow the secure world's rules: MSG
// and HUP are levels, messages that came before a hang-up stay readable,
// and a sender holds one credit per free slot of its peer.
//
// One thread per process uses the layer, as in a trusted application, so
// no state is locked.
#include "trusty/ipc.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "ipc_wire.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"

namespace ipc {
namespace {

constexpr int kMaxHandles = 64;
constexpr int kMaxPending = 16;
constexpr char kPortDir[] = "/dev/trusty";

enum kind_t { KIND_FREE = 0, KIND_PORT, KIND_CHAN };
enum chan_state_t { CHAN_WAIT_PORT = 0, CHAN_HELLO_SENT, CHAN_CONNECTED };
enum slot_state_t { SLOT_EMPTY = 0, SLOT_FILLED, SLOT_TAKEN };

struct msg_slot {
  uint8_t* data;
  size_t len;
  uint32_t id;
  int state;
};

struct pending_conn {
  int fd;
  int approved;  // HELLO checked and allowed
  uuid_t peer;
  uint32_t peer_bufs;  // the client's receive queue
  uint32_t peer_size;
};

struct handle_rec {
  int kind;
  int fd;
  void* cookie;
  // Port.
  uint32_t num_bufs;
  size_t buf_size;
  uint32_t port_flags;
  char sock_path[sizeof(sockaddr_un::sun_path)];
  ino_t sock_ino;
  pending_conn pending[kMaxPending];
  int npending;
  // Channel.
  int state;
  int inotify_fd;
  msg_slot* slots;
  uint32_t nslots;
  size_t slot_size;
  uint32_t next_id;
  uint32_t peer_bufs;  // the peer's receive queue: what this side may send
  size_t peer_size;
  uint32_t credits;
  int send_armed;
  int send_unblocked;
  int ready_edge;
  int hup;
  int error;
  int refused;  // error number the server refused with
  uuid_t peer;
};

struct layer_state {
  handle_rec handles[kMaxHandles];
  uuid_t self;
  world_t world;
  int last_reported;
};

layer_state g;

handle_rec* lookup(handle_t h) {
  if (h <= 0 || h > kMaxHandles) return nullptr;
  handle_rec* r = &g.handles[h - 1];
  return r->kind == KIND_FREE ? nullptr : r;
}

handle_t new_handle(int kind) {
  for (int i = 0; i < kMaxHandles; i++) {
    if (g.handles[i].kind == KIND_FREE) {
      memset(&g.handles[i], 0, sizeof(g.handles[i]));
      g.handles[i].kind = kind;
      g.handles[i].fd = -1;
      g.handles[i].inotify_fd = -1;
      return i + 1;
    }
  }
  return ERR_NO_MEMORY;
}

int64_t now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int valid_port_name(const char* path) {
  if (!path || !path[0]) return 0;
  size_t n = strnlen(path, IPC_PORT_PATH_MAX + 1);
  if (n > IPC_PORT_PATH_MAX) return 0;
  return phone_is_plain_name(path);
}

// "<root>/dev/trusty/<name><suffix>" into `out`; -1 when it does not fit a
// socket address.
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

int send_frame(int fd, const void* buf, size_t len) {
  ssize_t n;
  do {
    n = ::send(fd, buf, len, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n == (ssize_t)len ? 0 : -1;
}

// Receives one frame without blocking: >0 its length (the full length even
// when it was cut to `cap`), 0 end of file, -1 nothing there, -2 error.
ssize_t recv_frame(int fd, uint8_t* buf, size_t cap) {
  ssize_t n;
  do {
    n = ::recv(fd, buf, cap, MSG_DONTWAIT | MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : -2;
  return n;
}

// Messages may carry key material: slots and frames are wiped before reuse
// or release.
void free_slots(handle_rec* r) {
  for (uint32_t i = 0; i < r->nslots; i++) {
    explicit_bzero(r->slots[i].data, r->slot_size);
    free(r->slots[i].data);
  }
  free(r->slots);
  r->slots = nullptr;
  r->nslots = 0;
}

int setup_slots(handle_rec* r, uint32_t nbufs, size_t size) {
  r->slots = (msg_slot*)calloc(nbufs, sizeof(msg_slot));
  if (!r->slots) return -1;
  for (uint32_t i = 0; i < nbufs; i++) {
    r->slots[i].data = (uint8_t*)malloc(size ? size : 1);
    if (!r->slots[i].data) {
      r->nslots = i;
      free_slots(r);
      return -1;
    }
  }
  r->nslots = nbufs;
  r->slot_size = size;
  return 0;
}

// ---- ports --------------------------------------------------------------

void drop_pending(handle_rec* p, int i) {
  ::close(p->pending[i].fd);
  memmove(&p->pending[i], &p->pending[i + 1],
          (p->npending - i - 1) * sizeof(pending_conn));
  p->npending--;
}

int port_allows(const handle_rec* p, int world) {
  uint32_t need = world == IPC_WORLD_NORMAL ? IPC_PORT_ALLOW_NS_CONNECT
                                            : IPC_PORT_ALLOW_TA_CONNECT;
  return (p->port_flags & need) != 0;
}

void pump_port(handle_rec* p) {
  for (;;) {
    int fd = accept4(p->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) break;
    if (p->npending == kMaxPending) {
      ::close(fd);  // the client sees a hang-up
      continue;
    }
    p->pending[p->npending].fd = fd;
    p->pending[p->npending].approved = 0;
    p->npending++;
  }
  for (int i = 0; i < p->npending;) {
    pending_conn* c = &p->pending[i];
    if (c->approved) {
      i++;
      continue;
    }
    uint8_t buf[HELLO_SIZE + 1];
    ssize_t n = recv_frame(c->fd, buf, sizeof(buf));
    if (n == -1) {
      i++;
      continue;
    }
    if (n != (ssize_t)HELLO_SIZE || buf[0] != FRAME_HELLO ||
        buf[1] != WIRE_VERSION) {
      drop_pending(p, i);
      continue;
    }
    int world = buf[2];
    uint32_t peer_bufs, peer_size;
    memcpy(&peer_bufs, buf + 19, 4);
    memcpy(&peer_size, buf + 23, 4);
    if (peer_bufs == 0 || peer_bufs > MAX_RECV_BUFS || peer_size == 0 ||
        peer_size > MAX_RECV_BUF_SIZE) {
      drop_pending(p, i);
      continue;
    }
    if (!port_allows(p, world)) {
      uint8_t refuse[REFUSE_SIZE] = {FRAME_REFUSE};
      int32_t err = ERR_ACCESS_DENIED;
      memcpy(refuse + 1, &err, 4);
      send_frame(c->fd, refuse, sizeof(refuse));
      drop_pending(p, i);
      continue;
    }
    if (world == IPC_WORLD_NORMAL)
      memset(&c->peer, 0, sizeof(c->peer));
    else
      memcpy(&c->peer, buf + 3, sizeof(c->peer));
    c->peer_bufs = peer_bufs;
    c->peer_size = peer_size;
    c->approved = 1;
    i++;
  }
}

// ---- channels -----------------------------------------------------------

int try_connect_socket(handle_rec* r, const char* name);

void pump_chan(handle_rec* r, const char* name_for_retry) {
  if (r->state == CHAN_WAIT_PORT) {
    if (r->inotify_fd >= 0) {
      char ev[4096];
      while (read(r->inotify_fd, ev, sizeof(ev)) > 0) {
      }
    }
    if (name_for_retry) try_connect_socket(r, name_for_retry);
    return;
  }
  if (r->fd < 0 || r->hup) return;
  for (;;) {
    uint8_t head[1 + MAX_RECV_BUF_SIZE];
    ssize_t n = recv_frame(r->fd, head, sizeof(head));
    if (n == -1) return;
    if (n == 0 || n == -2) {
      r->hup = 1;
      return;
    }
    size_t got = (size_t)n < sizeof(head) ? (size_t)n : sizeof(head);
    if (r->state == CHAN_HELLO_SENT) {
      if (head[0] == FRAME_ACCEPT && got == ACCEPT_SIZE) {
        uint32_t nbufs, size;
        memcpy(&nbufs, head + 1, 4);
        memcpy(&size, head + 5, 4);
        if (nbufs == 0 || nbufs > MAX_RECV_BUFS || size == 0 ||
            size > MAX_RECV_BUF_SIZE) {
          r->error = 1;
          return;
        }
        r->peer_bufs = nbufs;
        r->peer_size = size;
        r->credits = nbufs;
        r->state = CHAN_CONNECTED;
        r->ready_edge = 1;
      } else if (head[0] == FRAME_REFUSE && got == REFUSE_SIZE) {
        int32_t err;
        memcpy(&err, head + 1, 4);
        r->refused = err;
        r->hup = 1;
        return;
      } else {
        r->error = 1;
        return;
      }
      continue;
    }
    if (head[0] == FRAME_CREDIT && got == 1) {
      if (r->credits < r->peer_bufs) r->credits++;
      if (r->send_armed) {
        r->send_armed = 0;
        r->send_unblocked = 1;
      }
      continue;
    }
    if (head[0] != FRAME_DATA || got - 1 > r->slot_size || (size_t)n != got) {
      r->error = 1;
      continue;
    }
    msg_slot* slot = nullptr;
    for (uint32_t i = 0; i < r->nslots; i++) {
      if (r->slots[i].state == SLOT_EMPTY) {
        slot = &r->slots[i];
        break;
      }
    }
    if (!slot) {  // the sender went over its credits
      r->error = 1;
      continue;
    }
    memcpy(slot->data, head + 1, got - 1);
    explicit_bzero(head, got);
    slot->len = got - 1;
    slot->id = ++r->next_id;
    slot->state = SLOT_FILLED;
  }
}

// Remembered port names of channels still waiting for their port.
char g_wait_names[kMaxHandles][IPC_PORT_PATH_MAX + 1];

int try_connect_socket(handle_rec* r, const char* name) {
  char path[sizeof(sockaddr_un::sun_path)];
  if (socket_path(name, "", path, sizeof(path)) != 0) return ERR_INVALID_ARGS;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return ERR_NO_MEMORY;
  sockaddr_un a = unix_addr(path);
  int rc;
  do {
    rc = ::connect(fd, (sockaddr*)&a, sizeof(a));
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    int e = errno;
    ::close(fd);
    return (e == ENOENT || e == ECONNREFUSED) ? ERR_NOT_FOUND : ERR_IO;
  }
  uint8_t hello[HELLO_SIZE] = {FRAME_HELLO, WIRE_VERSION, (uint8_t)g.world};
  memcpy(hello + 3, &g.self, sizeof(g.self));
  uint32_t own_bufs = CLIENT_RECV_BUFS, own_size = CLIENT_RECV_BUF_SIZE;
  memcpy(hello + 19, &own_bufs, 4);
  memcpy(hello + 23, &own_size, 4);
  if (!r->slots && setup_slots(r, own_bufs, own_size) != 0) {
    ::close(fd);
    return ERR_NO_MEMORY;
  }
  if (send_frame(fd, hello, sizeof(hello)) != 0) {
    ::close(fd);
    return ERR_CHANNEL_CLOSED;
  }
  if (r->inotify_fd >= 0) {
    ::close(r->inotify_fd);
    r->inotify_fd = -1;
  }
  r->fd = fd;
  r->state = CHAN_HELLO_SENT;
  return 0;
}

const char* wait_name(handle_t h) {
  return g_wait_names[h - 1][0] ? g_wait_names[h - 1] : nullptr;
}

void pump(handle_t h) {
  handle_rec* r = lookup(h);
  if (!r) return;
  if (r->kind == KIND_PORT)
    pump_port(r);
  else
    pump_chan(r, r->state == CHAN_WAIT_PORT ? wait_name(h) : nullptr);
}

uint32_t level_events(handle_rec* r) {
  if (r->kind == KIND_PORT) {
    for (int i = 0; i < r->npending; i++)
      if (r->pending[i].approved) return IPC_HANDLE_POLL_READY;
    return 0;
  }
  uint32_t ev = 0;
  if (r->ready_edge) ev |= IPC_HANDLE_POLL_READY;
  if (r->error) ev |= IPC_HANDLE_POLL_ERROR;
  if (r->hup) ev |= IPC_HANDLE_POLL_HUP;
  if (r->send_unblocked) ev |= IPC_HANDLE_POLL_SEND_UNBLOCKED;
  for (uint32_t i = 0; i < r->nslots; i++)
    if (r->slots[i].state == SLOT_FILLED) {
      ev |= IPC_HANDLE_POLL_MSG;
      break;
    }
  return ev;
}

void report(handle_t h, handle_rec* r, uint32_t events, uevent_t* ev) {
  r->ready_edge = 0;
  r->send_unblocked = 0;
  ev->handle = h;
  ev->event = events;
  ev->cookie = r->cookie;
}

// Adds the descriptors `h` waits on to `fds`; returns how many.
int poll_fds(handle_t h, pollfd* fds, int room) {
  handle_rec* r = lookup(h);
  int n = 0;
  if (!r) return 0;
  if (r->kind == KIND_PORT) {
    if (n < room) fds[n++] = {r->fd, POLLIN, 0};
    for (int i = 0; i < r->npending && n < room; i++)
      if (!r->pending[i].approved) fds[n++] = {r->pending[i].fd, POLLIN, 0};
    return n;
  }
  if (r->state == CHAN_WAIT_PORT) {
    if (r->inotify_fd >= 0 && n < room) fds[n++] = {r->inotify_fd, POLLIN, 0};
    return n;
  }
  if (r->fd >= 0 && !r->hup && n < room) fds[n++] = {r->fd, POLLIN, 0};
  return n;
}

// Polls for `timeout` ms (-1: no limit). Returns -1 on a poll failure.
int poll_for(pollfd* fds, int nfds, int timeout) {
  int rc;
  do {
    rc = poll(fds, nfds, timeout);
  } while (rc < 0 && errno == EINTR);
  return rc < 0 ? -1 : 0;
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

int host_init(const uuid_t* self, world_t world) {
  if (self)
    g.self = *self;
  else
    memset(&g.self, 0, sizeof(g.self));
  g.world = world;
  return NO_ERROR;
}

handle_t port_create(const char* path, uint32_t num_recv_bufs,
                     size_t recv_buf_size, uint32_t flags) {
  if (!valid_port_name(path) || num_recv_bufs == 0 ||
      num_recv_bufs > MAX_RECV_BUFS || recv_buf_size == 0 ||
      recv_buf_size > MAX_RECV_BUF_SIZE)
    return ERR_INVALID_ARGS;
  if (ensure_port_dir() != 0) return ERR_IO;
  char final_path[sizeof(sockaddr_un::sun_path)];
  char temp_path[sizeof(sockaddr_un::sun_path)];
  char suffix[32];
  snprintf(suffix, sizeof(suffix), ".%d.new", (int)getpid());
  if (socket_path(path, "", final_path, sizeof(final_path)) != 0 ||
      socket_path(path, suffix, temp_path, sizeof(temp_path)) != 0)
    return ERR_INVALID_ARGS;

  // A port that someone still serves answers a connect.
  int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (probe < 0) return ERR_NO_MEMORY;
  sockaddr_un fa = unix_addr(final_path);
  int live = ::connect(probe, (sockaddr*)&fa, sizeof(fa)) == 0;
  ::close(probe);
  if (live) return ERR_ALREADY_EXISTS;

  handle_t h = new_handle(KIND_PORT);
  if (h < 0) return h;
  handle_rec* r = lookup(h);
  r->fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  phone_unlink(temp_path);
  struct stat st;
  // Bind under a temporary name and rename when listening, so a client
  // never finds the name before it accepts connections.
  if (r->fd < 0 || phone_bind_unix(r->fd, temp_path) != 0 ||
      listen(r->fd, 16) != 0 || stat(temp_path, &st) != 0 ||
      phone_rename(temp_path, final_path) != 0) {
    if (r->fd >= 0) ::close(r->fd);
    phone_unlink(temp_path);
    r->kind = KIND_FREE;
    return ERR_IO;
  }
  r->num_bufs = num_recv_bufs;
  r->buf_size = recv_buf_size;
  r->port_flags = flags;
  r->sock_ino = st.st_ino;
  memcpy(r->sock_path, final_path, sizeof(final_path));
  return h;
}

handle_t connect(const char* path, uint32_t flags) {
  if (!valid_port_name(path)) return ERR_INVALID_ARGS;
  handle_t h = new_handle(KIND_CHAN);
  if (h < 0) return h;
  handle_rec* r = lookup(h);
  g_wait_names[h - 1][0] = '\0';
  int rc = try_connect_socket(r, path);
  if (rc == ERR_NOT_FOUND && (flags & IPC_CONNECT_WAIT_FOR_PORT)) {
    if (ensure_port_dir() != 0) {
      r->kind = KIND_FREE;
      return ERR_IO;
    }
    r->state = CHAN_WAIT_PORT;
    r->inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (r->inotify_fd < 0 ||
        inotify_add_watch(r->inotify_fd, phone_path(kPortDir),
                          IN_MOVED_TO | IN_CREATE) < 0) {
      if (r->inotify_fd >= 0) ::close(r->inotify_fd);
      r->kind = KIND_FREE;
      return ERR_IO;
    }
    snprintf(g_wait_names[h - 1], sizeof(g_wait_names[0]), "%s", path);
    // The port may have appeared between the first try and the watch.
    try_connect_socket(r, path);
  } else if (rc != 0) {
    r->kind = KIND_FREE;
    return rc;
  }
  if (flags & IPC_CONNECT_ASYNC) return h;

  // Synchronous: wait until the server accepts or refuses.
  for (;;) {
    pump(h);
    if (r->state == CHAN_CONNECTED) {
      r->ready_edge = 0;
      g_wait_names[h - 1][0] = '\0';
      return h;
    }
    if (r->hup || r->error) {
      int err = r->refused ? r->refused : ERR_CHANNEL_CLOSED;
      close(h);
      return err;
    }
    pollfd fds[1];
    int n = poll_fds(h, fds, 1);
    if (poll_for(fds, n, -1) != 0) {
      close(h);
      return ERR_IO;
    }
  }
}

handle_t accept(handle_t port, uuid_t* peer_uuid) {
  handle_rec* p = lookup(port);
  if (!p || p->kind != KIND_PORT) return ERR_BAD_HANDLE;
  pump_port(p);
  int i = 0;
  while (i < p->npending && !p->pending[i].approved) i++;
  if (i == p->npending) return ERR_NO_MSG;
  handle_t h = new_handle(KIND_CHAN);
  if (h < 0) return h;
  p = lookup(port);
  handle_rec* r = lookup(h);
  if (setup_slots(r, p->num_bufs, p->buf_size) != 0) {
    r->kind = KIND_FREE;
    return ERR_NO_MEMORY;
  }
  r->fd = p->pending[i].fd;
  r->peer = p->pending[i].peer;
  r->peer_bufs = p->pending[i].peer_bufs;
  r->peer_size = p->pending[i].peer_size;
  r->credits = r->peer_bufs;
  r->state = CHAN_CONNECTED;
  g_wait_names[h - 1][0] = '\0';
  memmove(&p->pending[i], &p->pending[i + 1],
          (p->npending - i - 1) * sizeof(pending_conn));
  p->npending--;
  uint8_t frame[ACCEPT_SIZE] = {FRAME_ACCEPT};
  uint32_t nbufs = p->num_bufs, size = (uint32_t)p->buf_size;
  memcpy(frame + 1, &nbufs, 4);
  memcpy(frame + 5, &size, 4);
  if (send_frame(r->fd, frame, sizeof(frame)) != 0) r->hup = 1;
  if (peer_uuid) *peer_uuid = r->peer;
  return h;
}

int close(handle_t h) {
  handle_rec* r = lookup(h);
  if (!r) return ERR_BAD_HANDLE;
  if (r->kind == KIND_PORT) {
    struct stat st;
    // Remove the name only while it is still this port's socket.
    if (stat(r->sock_path, &st) == 0 && st.st_ino == r->sock_ino)
      phone_unlink(r->sock_path);
    for (int i = 0; i < r->npending; i++) ::close(r->pending[i].fd);
  } else {
    free_slots(r);
    if (r->inotify_fd >= 0) ::close(r->inotify_fd);
  }
  if (r->fd >= 0) ::close(r->fd);
  g_wait_names[h - 1][0] = '\0';
  memset(r, 0, sizeof(*r));
  r->kind = KIND_FREE;
  return NO_ERROR;
}

int set_cookie(handle_t h, void* cookie) {
  handle_rec* r = lookup(h);
  if (!r) return ERR_BAD_HANDLE;
  r->cookie = cookie;
  return NO_ERROR;
}

int wait(handle_t h, uevent_t* ev, uint32_t timeout_ms) {
  if (!ev) return ERR_INVALID_ARGS;
  if (!lookup(h)) return ERR_BAD_HANDLE;
  int64_t deadline = deadline_for(timeout_ms);
  for (;;) {
    pump(h);
    handle_rec* r = lookup(h);
    uint32_t events = level_events(r);
    if (events) {
      report(h, r, events, ev);
      return NO_ERROR;
    }
    int left = remaining(deadline);
    if (left == 0) return ERR_TIMED_OUT;
    pollfd fds[kMaxPending + 1];
    int n = poll_fds(h, fds, kMaxPending + 1);
    if (poll_for(fds, n, left) != 0) return ERR_IO;
  }
}

int wait_any(uevent_t* ev, uint32_t timeout_ms) {
  if (!ev) return ERR_INVALID_ARGS;
  int64_t deadline = deadline_for(timeout_ms);
  for (;;) {
    int open_handles = 0;
    for (int k = 1; k <= kMaxHandles; k++) {
      handle_t h = (g.last_reported + k - 1) % kMaxHandles + 1;
      handle_rec* r = lookup(h);
      if (!r) continue;
      open_handles++;
      pump(h);
      uint32_t events = level_events(r);
      if (events) {
        g.last_reported = h;
        report(h, r, events, ev);
        return NO_ERROR;
      }
    }
    if (open_handles == 0) return ERR_NOT_FOUND;
    int left = remaining(deadline);
    if (left == 0) return ERR_TIMED_OUT;
    pollfd fds[kMaxHandles * 2];
    int n = 0;
    for (handle_t h = 1; h <= kMaxHandles; h++)
      n += poll_fds(h, fds + n, kMaxHandles * 2 - n);
    if (poll_for(fds, n, left) != 0) return ERR_IO;
  }
}

int get_msg(handle_t h, ipc_msg_info_t* info) {
  handle_rec* r = lookup(h);
  if (!r || r->kind != KIND_CHAN) return ERR_BAD_HANDLE;
  if (!info) return ERR_INVALID_ARGS;
  pump(h);
  msg_slot* oldest = nullptr;
  for (uint32_t i = 0; i < r->nslots; i++)
    if (r->slots[i].state == SLOT_FILLED &&
        (!oldest || r->slots[i].id < oldest->id))
      oldest = &r->slots[i];
  if (!oldest) return ERR_NO_MSG;
  oldest->state = SLOT_TAKEN;
  info->len = oldest->len;
  info->id = oldest->id;
  info->num_handles = 0;
  return NO_ERROR;
}

namespace {
msg_slot* taken_slot(handle_rec* r, uint32_t id) {
  for (uint32_t i = 0; i < r->nslots; i++)
    if (r->slots[i].state == SLOT_TAKEN && r->slots[i].id == id)
      return &r->slots[i];
  return nullptr;
}
}  // namespace

ssize_t read_msg(handle_t h, uint32_t msg_id, uint32_t offset, ipc_msg_t* msg) {
  handle_rec* r = lookup(h);
  if (!r || r->kind != KIND_CHAN) return ERR_BAD_HANDLE;
  msg_slot* s = taken_slot(r, msg_id);
  if (!s || !msg || offset > s->len) return ERR_INVALID_ARGS;
  size_t pos = offset;
  for (uint32_t i = 0; i < msg->num_iov && pos < s->len; i++) {
    size_t n = s->len - pos < msg->iov[i].len ? s->len - pos : msg->iov[i].len;
    if (n && !msg->iov[i].base) return ERR_INVALID_ARGS;
    memcpy(msg->iov[i].base, s->data + pos, n);
    pos += n;
  }
  return (ssize_t)(pos - offset);
}

int put_msg(handle_t h, uint32_t msg_id) {
  handle_rec* r = lookup(h);
  if (!r || r->kind != KIND_CHAN) return ERR_BAD_HANDLE;
  msg_slot* s = taken_slot(r, msg_id);
  if (!s) return ERR_INVALID_ARGS;
  explicit_bzero(s->data, s->len);
  s->state = SLOT_EMPTY;
  s->len = 0;
  if (!r->hup) {
    uint8_t credit = FRAME_CREDIT;
    send_frame(r->fd, &credit, 1);
  }
  return NO_ERROR;
}

ssize_t send_msg(handle_t h, ipc_msg_t* msg) {
  handle_rec* r = lookup(h);
  if (!r || r->kind != KIND_CHAN) return ERR_BAD_HANDLE;
  if (!msg || (msg->num_iov && !msg->iov)) return ERR_INVALID_ARGS;
  if (msg->num_handles) return ERR_NOT_SUPPORTED;
  pump(h);
  if (r->hup) return ERR_CHANNEL_CLOSED;
  if (r->state != CHAN_CONNECTED) return ERR_BAD_STATE;
  size_t total = 0;
  for (uint32_t i = 0; i < msg->num_iov; i++) total += msg->iov[i].len;
  if (total > r->peer_size) return ERR_TOO_BIG;
  if (r->credits == 0) {
    r->send_armed = 1;
    return ERR_NOT_ENOUGH_BUFFER;
  }
  uint8_t* frame = (uint8_t*)malloc(total + 1);
  if (!frame) return ERR_NO_MEMORY;
  frame[0] = FRAME_DATA;
  size_t pos = 1;
  for (uint32_t i = 0; i < msg->num_iov; i++) {
    if (msg->iov[i].len) memcpy(frame + pos, msg->iov[i].base, msg->iov[i].len);
    pos += msg->iov[i].len;
  }
  int rc = send_frame(r->fd, frame, total + 1);
  explicit_bzero(frame, total + 1);
  free(frame);
  if (rc != 0) {
    r->hup = 1;
    return ERR_CHANNEL_CLOSED;
  }
  r->credits--;
  return (ssize_t)total;
}

}  // namespace ipc
