// Inside the socket form of the host IPC layer: the records of ports and
// channels, the layer's one state struct, and the steps the layer's files
// share. One thread per process uses the layer, as in a trusted
// application, so no state is locked.
#pragma once

#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include "ipc_frames.h"
#include "trusty/ipc.h"

namespace ipc {
namespace layer {

constexpr int kMaxHandles = 64;
constexpr int kMaxPending = 16;
constexpr int kRecvBatch = 4;  // frames one receive call may take
constexpr char kPortDir[] = "/dev/trusty";

// A connection a port accepted on its socket, not yet handed out by accept.
struct pending_conn {
  int fd;
  int approved;  // HELLO checked and allowed
  uuid_t peer;
  queue_size peer_queue;  // the client's receive queue
};

struct port_rec {
  int fd;  // the listening socket
  void* cookie;
  queue_size queue;  // what each of its channels receives
  uint32_t flags;    // IPC_PORT_ALLOW_*
  char sock_path[sizeof(sockaddr_un::sun_path)];
  ino_t sock_ino;  // the socket's inode, so close removes only its own name
  pending_conn pending[kMaxPending];
  int npending;
};

enum chan_state_t { CHAN_WAIT_PORT = 0, CHAN_HELLO_SENT, CHAN_CONNECTED };
enum slot_state_t { SLOT_EMPTY = 0, SLOT_FILLED, SLOT_TAKEN };

// One message of a channel's receive queue.
struct msg_slot {
  uint8_t* data;
  size_t len;
  uint32_t id;
  int state;  // slot_state_t
};

struct chan_rec {
  int fd;  // the connected socket, -1 while waiting for the port
  void* cookie;
  int state;       // chan_state_t
  int inotify_fd;  // watches the port folder while waiting for the port
  // The port a channel waiting for its port connects to once it appears.
  char wait_name[IPC_PORT_PATH_MAX + 1];
  msg_slot* slots;  // the receive queue
  uint32_t nslots;
  size_t slot_size;
  uint32_t next_id;
  queue_size peer_queue;  // the peer's receive queue: what this side may send
  uint32_t credits;
  // Slots released whose credits the peer has not been sent yet: they go
  // with the next message, alone before this process sleeps in a poll, once
  // half of a larger queue is owed, or at once while the peer is waiting
  // for credit (it sent WANT).
  uint32_t owed_credits;
  int peer_waiting;
  int want_sent;       // this side ran out of credits and said so
  int send_armed;      // a send found no credit: report SEND_UNBLOCKED
  int send_unblocked;  // edge, cleared when reported
  int ready_edge;      // edge, cleared when reported
  int hup;
  int error;
  int refused;  // error number the server refused with
  uuid_t peer;
};

enum handle_kind : uint8_t { HANDLE_FREE = 0, HANDLE_PORT, HANDLE_CHAN };

// Everything the layer keeps. Handle h names ports[h - 1] or chans[h - 1],
// as kinds[h - 1] says.
struct layer_state {
  handle_kind kinds[kMaxHandles];
  port_rec ports[kMaxHandles];
  chan_rec chans[kMaxHandles];
  uuid_t self;
  world_t world;
  int last_reported;  // wait_any starts after the handle it reported last
  // Where frames land before they are taken into a channel (wiped after).
  uint8_t recv_bufs[kRecvBatch][1 + MAX_RECV_BUF_SIZE];
};

extern layer_state g_layer;

// The record `h` names, or nullptr when it names no record of that type.
port_rec* port_of(handle_t h);
chan_rec* chan_of(handle_t h);

// A new handle of `kind` with a cleared record (descriptors -1), the lowest
// free one; ERR_NO_MEMORY when all are taken.
handle_t new_handle(handle_kind kind);
// Forgets the record (its descriptors must be closed already).
void free_handle(handle_t h);

int64_t now_ms();
// Polls for `timeout` ms (-1: no limit). Returns -1 on a poll failure.
int poll_for(pollfd* fds, int nfds, int timeout);
int valid_port_name(const char* path);
// "<root>/dev/trusty/<name><suffix>" into `out`; -1 when it does not fit a
// socket address.
int socket_path(const char* name, const char* suffix, char* out, size_t outlen);
int ensure_port_dir();
sockaddr_un unix_addr(const char* path);

// Ports (ipc_ports.cpp): accepting and checking connections, their events
// and descriptors, and closing.
void pump_port(port_rec* p);
uint32_t port_events(const port_rec* p);
int port_poll_fds(const port_rec* p, pollfd* fds, int room);
void port_release(port_rec* p);

// Channels (ipc_channels.cpp): reading frames into the queue, their events
// and descriptors, and closing.
void pump_chan(chan_rec* c);
// Allocates the receive queue: `nbufs` slots of `size` bytes. 0 or -1.
int setup_slots(chan_rec* c, uint32_t nbufs, size_t size);
uint32_t chan_events(const chan_rec* c);
int chan_poll_fds(const chan_rec* c, pollfd* fds, int room);
void chan_release(chan_rec* c);
// Sends every channel's owed credits alone; called before a poll that may
// sleep, so no peer waits on a credit this process holds back.
void send_all_owed();

}  // namespace layer
}  // namespace ipc
