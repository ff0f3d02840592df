// Channels of the socket form of the host IPC layer: one connected socket
// each. The layer reads frames into the channel's own queue of message
// slots, so events follow the secure world's rules: MSG and HUP are levels,
// messages that came before a hang-up stay readable, and a sender holds one
// credit per free slot of its peer.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "ipc_layer.h"
#include "platform/phone_root.h"

namespace ipc {
namespace layer {
namespace {

// Messages may carry key material: slots and frames are wiped before reuse
// or release.
void free_slots(chan_rec* c) {
  for (uint32_t i = 0; i < c->nslots; i++) {
    explicit_bzero(c->slots[i].data, c->slot_size);
    free(c->slots[i].data);
  }
  free(c->slots);
  c->slots = nullptr;
  c->nslots = 0;
}

int try_connect_socket(chan_rec* c, const char* name) {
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
  hello_frame hello;
  hello.world = (uint8_t)g_layer.world;
  hello.uuid = g_layer.self;
  hello.queue = {CLIENT_RECV_BUFS, CLIENT_RECV_BUF_SIZE};
  uint8_t frame[HELLO_SIZE];
  encode_hello(hello, frame);
  if (!c->slots && setup_slots(c, hello.queue.bufs, hello.queue.size) != 0) {
    ::close(fd);
    return ERR_NO_MEMORY;
  }
  if (send_frame(fd, frame, sizeof(frame)) != 0) {
    ::close(fd);
    return ERR_CHANNEL_CLOSED;
  }
  if (c->inotify_fd >= 0) {
    ::close(c->inotify_fd);
    c->inotify_fd = -1;
  }
  c->fd = fd;
  c->state = CHAN_HELLO_SENT;
  return 0;
}

// The server's answer to HELLO. Returns false when the channel ended.
bool take_answer(chan_rec* c, const uint8_t* frame, size_t len) {
  queue_size queue;
  int32_t err;
  if (decode_accept(frame, len, &queue) == 0) {
    c->peer_queue = queue;
    c->credits = queue.bufs;
    c->state = CHAN_CONNECTED;
    c->ready_edge = 1;
    return true;
  }
  if (decode_refuse(frame, len, &err) == 0) {
    c->refused = err;
    c->hup = 1;
  } else {
    c->error = 1;
  }
  return false;
}

// Stores a message in a free slot; a sender over its credits, or a
// message over the slot size, raises the error level instead.
void store_message(chan_rec* c, const uint8_t* data, size_t len) {
  msg_slot* slot = nullptr;
  for (uint32_t i = 0; i < c->nslots; i++) {
    if (c->slots[i].state == SLOT_EMPTY) {
      slot = &c->slots[i];
      break;
    }
  }
  if (!slot) {  // the sender went over its credits
    c->error = 1;
    return;
  }
  memcpy(slot->data, data, len);
  slot->len = len;
  slot->id = ++c->next_id;
  slot->state = SLOT_FILLED;
}

msg_slot* taken_slot(chan_rec* c, uint32_t id) {
  for (uint32_t i = 0; i < c->nslots; i++)
    if (c->slots[i].state == SLOT_TAKEN && c->slots[i].id == id)
      return &c->slots[i];
  return nullptr;
}

// Credits owed for released slots go back with the next message sent on
// the channel, alone before this process next sleeps in a poll (so a
// request's credit rides on its answer instead of waking the peer on its
// own), or at once: while the peer said it has none left (WANT), or once
// half of a queue of more than two slots is owed, so a sender streaming
// into a busy receiver does not stall.
bool credits_due(const chan_rec* c) {
  if (c->peer_waiting) return true;
  return c->nslots > 2 && c->owed_credits >= c->nslots / 2;
}

void send_owed(chan_rec* c) {
  uint32_t owed = c->owed_credits;
  c->owed_credits = 0;
  c->peer_waiting = 0;
  // A peer that is gone shows as end of file when the channel is read.
  if (owed && !c->hup) send_credits_and_frame(c->fd, owed, nullptr, 0);
}

// Takes one received frame of full length `n` (0: end of file) into the
// channel.
void take_frame(chan_rec* c, const uint8_t* head, size_t n) {
  if (n == 0) {
    c->hup = 1;
    return;
  }
  size_t cap = sizeof(g_layer.recv_bufs[0]);
  size_t got = n < cap ? n : cap;
  if (c->state == CHAN_HELLO_SENT) {
    take_answer(c, head, got);
    return;
  }
  if (is_want(head, got)) {
    c->peer_waiting = 1;
    if (c->owed_credits) send_owed(c);
    return;
  }
  if (is_credit(head, got)) {
    c->want_sent = 0;
    if (c->credits < c->peer_queue.bufs) c->credits++;
    if (c->send_armed) {
      c->send_armed = 0;
      c->send_unblocked = 1;
    }
    return;
  }
  const uint8_t* data;
  size_t len;
  if (decode_data(head, got, &data, &len) != 0 || len > c->slot_size ||
      n != got) {
    c->error = 1;
    return;
  }
  store_message(c, data, len);
}

}  // namespace

void send_all_owed() {
  for (int i = 0; i < kMaxHandles; i++) {
    if (g_layer.kinds[i] != HANDLE_CHAN) continue;
    chan_rec* c = &g_layer.chans[i];
    if (c->owed_credits && c->fd >= 0) send_owed(c);
  }
}

int setup_slots(chan_rec* c, uint32_t nbufs, size_t size) {
  c->slots = (msg_slot*)calloc(nbufs, sizeof(msg_slot));
  if (!c->slots) return -1;
  for (uint32_t i = 0; i < nbufs; i++) {
    c->slots[i].data = (uint8_t*)malloc(size ? size : 1);
    if (!c->slots[i].data) {
      c->nslots = i;
      free_slots(c);
      return -1;
    }
  }
  c->nslots = nbufs;
  c->slot_size = size;
  return 0;
}

void pump_chan(chan_rec* c) {
  if (c->state == CHAN_WAIT_PORT) {
    if (c->inotify_fd >= 0) {
      char ev[4096];
      while (read(c->inotify_fd, ev, sizeof(ev)) > 0) {
      }
    }
    if (c->wait_name[0]) try_connect_socket(c, c->wait_name);
    return;
  }
  if (c->fd < 0 || c->hup) return;
  // Frames are read in batches: one system call takes what the peer sent
  // since the last pass (a message and its credit, say).
  uint8_t* bufs[kRecvBatch];
  for (int i = 0; i < kRecvBatch; i++) bufs[i] = g_layer.recv_bufs[i];
  size_t lens[kRecvBatch];
  for (;;) {
    int frames = recv_frames(c->fd, bufs, sizeof(g_layer.recv_bufs[0]), lens,
                             kRecvBatch);
    if (frames == -1) return;
    if (frames == -2) {
      c->hup = 1;
      return;
    }
    for (int i = 0; i < frames; i++) {
      take_frame(c, bufs[i], lens[i]);
      explicit_bzero(bufs[i], lens[i] < sizeof(g_layer.recv_bufs[0])
                                  ? lens[i]
                                  : sizeof(g_layer.recv_bufs[0]));
      if (c->hup) return;  // nothing after the end, or after a refusal
    }
    if (frames < kRecvBatch) return;
  }
}

uint32_t chan_events(const chan_rec* c) {
  uint32_t ev = 0;
  if (c->ready_edge) ev |= IPC_HANDLE_POLL_READY;
  if (c->error) ev |= IPC_HANDLE_POLL_ERROR;
  if (c->hup) ev |= IPC_HANDLE_POLL_HUP;
  if (c->send_unblocked) ev |= IPC_HANDLE_POLL_SEND_UNBLOCKED;
  for (uint32_t i = 0; i < c->nslots; i++)
    if (c->slots[i].state == SLOT_FILLED) {
      ev |= IPC_HANDLE_POLL_MSG;
      break;
    }
  return ev;
}

int chan_poll_fds(const chan_rec* c, pollfd* fds, int room) {
  int n = 0;
  if (c->state == CHAN_WAIT_PORT) {
    if (c->inotify_fd >= 0 && n < room) fds[n++] = {c->inotify_fd, POLLIN, 0};
    return n;
  }
  if (c->fd >= 0 && !c->hup && n < room) fds[n++] = {c->fd, POLLIN, 0};
  return n;
}

void chan_release(chan_rec* c) {
  free_slots(c);
  if (c->inotify_fd >= 0) ::close(c->inotify_fd);
  if (c->fd >= 0) ::close(c->fd);
}

}  // namespace layer

using namespace layer;

handle_t connect(const char* path, uint32_t flags) {
  if (!valid_port_name(path)) return ERR_INVALID_ARGS;
  handle_t h = new_handle(HANDLE_CHAN);
  if (h < 0) return h;
  chan_rec* c = chan_of(h);
  int rc = try_connect_socket(c, path);
  if (rc == ERR_NOT_FOUND && (flags & IPC_CONNECT_WAIT_FOR_PORT)) {
    if (ensure_port_dir() != 0) {
      free_handle(h);
      return ERR_IO;
    }
    c->state = CHAN_WAIT_PORT;
    c->inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (c->inotify_fd < 0 ||
        inotify_add_watch(c->inotify_fd, phone_path(kPortDir),
                          IN_MOVED_TO | IN_CREATE) < 0) {
      if (c->inotify_fd >= 0) ::close(c->inotify_fd);
      free_handle(h);
      return ERR_IO;
    }
    snprintf(c->wait_name, sizeof(c->wait_name), "%s", path);
    // The port may have appeared between the first try and the watch.
    try_connect_socket(c, path);
  } else if (rc != 0) {
    free_handle(h);
    return rc;
  }
  if (flags & IPC_CONNECT_ASYNC) return h;

  // Synchronous: wait until the server accepts or refuses.
  for (;;) {
    pump_chan(c);
    if (c->state == CHAN_CONNECTED) {
      c->ready_edge = 0;
      c->wait_name[0] = '\0';
      return h;
    }
    if (c->hup || c->error) {
      int err = c->refused ? c->refused : ERR_CHANNEL_CLOSED;
      close(h);
      return err;
    }
    pollfd fds[1];
    int n = chan_poll_fds(c, fds, 1);
    if (poll_for(fds, n, -1) != 0) {
      close(h);
      return ERR_IO;
    }
  }
}

int get_msg(handle_t h, ipc_msg_info_t* info) {
  chan_rec* c = chan_of(h);
  if (!c) return ERR_BAD_HANDLE;
  if (!info) return ERR_INVALID_ARGS;
  // Messages still in the socket are newer than any in the queue: read them
  // only when the queue holds none.
  if ((chan_events(c) & IPC_HANDLE_POLL_MSG) == 0) pump_chan(c);
  msg_slot* oldest = nullptr;
  for (uint32_t i = 0; i < c->nslots; i++)
    if (c->slots[i].state == SLOT_FILLED &&
        (!oldest || c->slots[i].id < oldest->id))
      oldest = &c->slots[i];
  if (!oldest) return ERR_NO_MSG;
  oldest->state = SLOT_TAKEN;
  info->len = oldest->len;
  info->id = oldest->id;
  info->num_handles = 0;
  return NO_ERROR;
}

ssize_t read_msg(handle_t h, uint32_t msg_id, uint32_t offset, ipc_msg_t* msg) {
  chan_rec* c = chan_of(h);
  if (!c) return ERR_BAD_HANDLE;
  msg_slot* s = taken_slot(c, msg_id);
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
  chan_rec* c = chan_of(h);
  if (!c) return ERR_BAD_HANDLE;
  msg_slot* s = taken_slot(c, msg_id);
  if (!s) return ERR_INVALID_ARGS;
  explicit_bzero(s->data, s->len);
  s->state = SLOT_EMPTY;
  s->len = 0;
  if (!c->hup) {
    c->owed_credits++;
    if (credits_due(c)) send_owed(c);
  }
  return NO_ERROR;
}

ssize_t send_msg(handle_t h, ipc_msg_t* msg) {
  chan_rec* c = chan_of(h);
  if (!c) return ERR_BAD_HANDLE;
  if (!msg || (msg->num_iov && !msg->iov)) return ERR_INVALID_ARGS;
  if (msg->num_handles) return ERR_NOT_SUPPORTED;
  // A connected channel with credits left can send at once; a peer that
  // hung up meanwhile makes the send fail as closed all the same.
  if (c->state != CHAN_CONNECTED || c->credits == 0) pump_chan(c);
  if (c->hup) return ERR_CHANNEL_CLOSED;
  if (c->state != CHAN_CONNECTED) return ERR_BAD_STATE;
  size_t total = 0;
  for (uint32_t i = 0; i < msg->num_iov; i++) total += msg->iov[i].len;
  if (total > c->peer_queue.size) return ERR_TOO_BIG;
  if (c->credits == 0) {
    c->send_armed = 1;
    if (!c->want_sent) {
      uint8_t want = FRAME_WANT;
      send_frame(c->fd, &want, WANT_SIZE);
      c->want_sent = 1;
    }
    return ERR_NOT_ENOUGH_BUFFER;
  }
  uint8_t* frame = encode_data(msg, total);
  if (!frame) return ERR_NO_MEMORY;
  uint32_t owed = c->owed_credits;
  c->owed_credits = 0;
  c->peer_waiting = 0;
  int sent = send_credits_and_frame(c->fd, owed, frame, total + 1);
  explicit_bzero(frame, total + 1);
  free(frame);
  if (sent < 1) {
    c->hup = 1;
    return ERR_CHANNEL_CLOSED;
  }
  c->credits--;
  return (ssize_t)total;
}

}  // namespace ipc
