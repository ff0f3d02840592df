// Ports of the socket form of the host IPC layer: a listening
// SOCK_SEQPACKET socket at "<root>/dev/trusty/<port name>" whose clients
// say HELLO before accept hands them out as channels.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ipc_layer.h"
#include "platform/root_files.h"

namespace ipc {
namespace layer {
namespace {

void drop_pending(port_rec* p, int i) {
  ::close(p->pending[i].fd);
  memmove(&p->pending[i], &p->pending[i + 1],
          (p->npending - i - 1) * sizeof(pending_conn));
  p->npending--;
}

int port_allows(const port_rec* p, int world) {
  uint32_t need = world == IPC_WORLD_NORMAL ? IPC_PORT_ALLOW_NS_CONNECT
                                            : IPC_PORT_ALLOW_TA_CONNECT;
  return (p->flags & need) != 0;
}

// Reads and checks the HELLO of pending connection `i`. Returns true when
// the connection stays pending (approved or still silent), false when it
// was dropped.
bool check_hello(port_rec* p, int i) {
  pending_conn* c = &p->pending[i];
  uint8_t buf[HELLO_SIZE + 1];
  ssize_t n = recv_frame(c->fd, buf, sizeof(buf));
  if (n == -1) return true;
  hello_frame hello;
  if (n < 0 || decode_hello(buf, (size_t)n, &hello) != 0) {
    drop_pending(p, i);
    return false;
  }
  if (!port_allows(p, hello.world)) {
    uint8_t refuse[REFUSE_SIZE];
    encode_refuse(ERR_ACCESS_DENIED, refuse);
    send_frame(c->fd, refuse, sizeof(refuse));
    drop_pending(p, i);
    return false;
  }
  // A normal-world client has no UUID of its own.
  if (hello.world == IPC_WORLD_NORMAL)
    memset(&c->peer, 0, sizeof(c->peer));
  else
    c->peer = hello.uuid;
  c->peer_queue = hello.queue;
  c->approved = 1;
  return true;
}

}  // namespace

void pump_port(port_rec* p) {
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
    if (p->pending[i].approved || check_hello(p, i)) i++;
  }
}

uint32_t port_events(const port_rec* p) {
  for (int i = 0; i < p->npending; i++)
    if (p->pending[i].approved) return IPC_HANDLE_POLL_READY;
  return 0;
}

int port_poll_fds(const port_rec* p, pollfd* fds, int room) {
  int n = 0;
  if (n < room) fds[n++] = {p->fd, POLLIN, 0};
  for (int i = 0; i < p->npending && n < room; i++)
    if (!p->pending[i].approved) fds[n++] = {p->pending[i].fd, POLLIN, 0};
  return n;
}

void port_release(port_rec* p) {
  struct stat st;
  // Remove the name only while it is still this port's socket.
  if (stat(p->sock_path, &st) == 0 && st.st_ino == p->sock_ino)
    phone_unlink(p->sock_path);
  for (int i = 0; i < p->npending; i++) ::close(p->pending[i].fd);
  if (p->fd >= 0) ::close(p->fd);
}

}  // namespace layer

using namespace layer;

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

  handle_t h = new_handle(HANDLE_PORT);
  if (h < 0) return h;
  port_rec* p = port_of(h);
  p->fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  phone_unlink(temp_path);
  struct stat st;
  // Bind under a temporary name and rename when listening, so a client
  // never finds the name before it accepts connections.
  if (p->fd < 0 || phone_bind_unix(p->fd, temp_path) != 0 ||
      listen(p->fd, 16) != 0 || stat(temp_path, &st) != 0 ||
      phone_rename(temp_path, final_path) != 0) {
    if (p->fd >= 0) ::close(p->fd);
    phone_unlink(temp_path);
    free_handle(h);
    return ERR_IO;
  }
  p->queue = {num_recv_bufs, (uint32_t)recv_buf_size};
  p->flags = flags;
  p->sock_ino = st.st_ino;
  memcpy(p->sock_path, final_path, sizeof(final_path));
  return h;
}

handle_t accept(handle_t port, uuid_t* peer_uuid) {
  port_rec* p = port_of(port);
  if (!p) return ERR_BAD_HANDLE;
  pump_port(p);
  int i = 0;
  while (i < p->npending && !p->pending[i].approved) i++;
  if (i == p->npending) return ERR_NO_MSG;
  handle_t h = new_handle(HANDLE_CHAN);
  if (h < 0) return h;
  chan_rec* c = chan_of(h);
  if (setup_slots(c, p->queue.bufs, p->queue.size) != 0) {
    free_handle(h);
    return ERR_NO_MEMORY;
  }
  c->fd = p->pending[i].fd;
  c->peer = p->pending[i].peer;
  c->peer_queue = p->pending[i].peer_queue;
  c->credits = c->peer_queue.bufs;
  c->state = CHAN_CONNECTED;
  memmove(&p->pending[i], &p->pending[i + 1],
          (p->npending - i - 1) * sizeof(pending_conn));
  p->npending--;
  uint8_t frame[ACCEPT_SIZE];
  encode_accept(p->queue, frame);
  if (send_frame(c->fd, frame, sizeof(frame)) != 0) c->hup = 1;
  if (peer_uuid) *peer_uuid = c->peer;
  return h;
}

}  // namespace ipc
