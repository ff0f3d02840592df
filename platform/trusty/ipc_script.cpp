// The scripted form of the IPC layer; see trusty/ipc_script.h.
#include "trusty/ipc_script.h"

#include <string.h>

#include <deque>
#include <map>

namespace ipc_script {
namespace {

// Replaces the host IPC layer with a scripted one held in memory. A test queues connections,
// messages, events and errors through the script functions, and the ipc calls at the end consume
// them in order. The script side names a connection by its index in chans; the ipc side names it
// by the handle that connect or accept assigns. Everything shares one static world without a lock,
// so scripts start from reset. Waits never block: with nothing to report they return an error at
// once.
struct oneshot {
  bool is_error;
  int value;  // error number or event bits
};

struct chan_script {
  std::string port;
  int connect_result = 0;
  bool incoming = false;  // a client of a port under test
  // Compared with events_reported, which only wait_any advances; a plain wait brings no client
  // closer.
  int visible_after = 0;  // events wait_any must report before it arrives
  ipc::uuid_t uuid{};
  std::deque<bytes> inbox;
  // Nothing clears this once it is set, so waits keep reporting the hang-up until the handle is
  // closed.
  bool hangup = false;
  // Arrivals that follow each successful send: a message, or a hang-up
  // (an empty optional is marked by hangup_item).
  struct arrival {
    bool hangup_item;
    bytes msg;
  };
  std::deque<arrival> after_send;
  std::deque<oneshot> oneshots;
  // A negative entry fails the send, and nothing is recorded. Any other entry only replaces the
  // returned length; the whole message still lands in sent.
  std::deque<long> send_results;
  std::deque<int> get_msg_errors;
  std::deque<long> read_results;
  std::vector<bytes> sent;
  ipc::handle_t handle = 0;
  bool closed = false;
  bool used = false;
  void* cookie = nullptr;
  // A message taken by get_msg and not yet put.
  bool taken = false;
  bytes taken_msg;
  uint32_t taken_id = 0;
  uint32_t next_id = 0;
};

struct port_script {
  uint32_t flags = 0;
  // Zero means not created, or closed. The entry itself outlives a close, so flags and queued
  // events stay readable.
  ipc::handle_t handle = 0;
  void* cookie = nullptr;
  std::deque<uint32_t> events;
};

struct world {
  std::vector<chan_script> chans;
  std::map<std::string, port_script> ports;
  std::map<std::string, int> connects;
  std::map<ipc::handle_t, int> by_handle;  // handle -> chan index, or -1 - port
  // Shares one number range with by_handle; lowest_free checks both maps so that a number is never
  // in both.
  std::map<ipc::handle_t, std::string> port_handles;
  int end_error = ipc::ERR_GENERIC;
  int events_reported = 0;
  // Counts the waits on a single handle that found nothing to report; wait_any does not add to it.
  int stalls = 0;
  ipc::handle_t last_reported = 0;
};

world* w() {
  static world instance;
  return &instance;
}

constexpr int kMaxHandles = 64;

// Closed handles are handed out again, so the same number can later stand for another connection.
ipc::handle_t lowest_free() {
  for (ipc::handle_t h = 1; h <= kMaxHandles; h++)
    if (!w()->by_handle.count(h) && !w()->port_handles.count(h)) return h;
  return ipc::ERR_NO_MEMORY;
}

// The pointer leads into a vector: scripting another connection may move the elements, so do not
// keep it across that.
chan_script* chan_of(ipc::handle_t h) {
  auto it = w()->by_handle.find(h);
  return it == w()->by_handle.end() ? nullptr : &w()->chans[it->second];
}

port_script* port_of(ipc::handle_t h) {
  auto it = w()->port_handles.find(h);
  return it == w()->port_handles.end() ? nullptr : &w()->ports[it->second];
}

// Applies the same test as accept, so a port reports READY only while accept has a client to hand
// out.
chan_script* pending_client(const std::string& port) {
  for (auto& c : w()->chans)
    if (c.incoming && !c.used && c.port == port &&
        w()->events_reported >= c.visible_after)
      return &c;
  return nullptr;
}

// Message and hang-up can be reported together. A message taken by get_msg has left the inbox and
// no longer counts.
uint32_t chan_level(const chan_script& c) {
  uint32_t ev = 0;
  if (!c.inbox.empty()) ev |= ipc::IPC_HANDLE_POLL_MSG;
  if (c.hangup) ev |= ipc::IPC_HANDLE_POLL_HUP;
  return ev;
}

// Next event of handle `h`: 1 with `ev` filled, 0 nothing, or a negative
// error from the script.
int next_event(ipc::handle_t h, ipc::uevent_t* ev) {
  if (chan_script* c = chan_of(h)) {
    // One-time items go before the real state and need nothing behind them: a message event can be
    // reported while the inbox is empty.
    if (!c->oneshots.empty()) {
      oneshot o = c->oneshots.front();
      c->oneshots.pop_front();
      if (o.is_error) return o.value;
      *ev = {h, (uint32_t)o.value, c->cookie};
      return 1;
    }
    uint32_t level = chan_level(*c);
    if (!level) return 0;
    *ev = {h, level, c->cookie};
    return 1;
  }
  if (port_script* p = port_of(h)) {
    if (!p->events.empty()) {
      *ev = {h, p->events.front(), p->cookie};
      p->events.pop_front();
      return 1;
    }
    // Looks up the name behind the handle. READY repeats on each wait until accept marks the
    // client as used.
    for (auto& kv : w()->port_handles)
      if (kv.first == h && pending_client(kv.second)) {
        *ev = {h, ipc::IPC_HANDLE_POLL_READY, p->cookie};
        return 1;
      }
  }
  return 0;
}

}  // namespace

void reset() {
  world* x = w();
  *x = world();
}

// The returned index is what the other script functions take, and it is valid until the next
// reset.
int script_connection(const char* name, int connect_result) {
  chan_script c;
  c.port = name;
  c.connect_result = connect_result;
  w()->chans.push_back(c);
  return (int)w()->chans.size() - 1;
}

// With after_events at 2, the client appears once wait_any has reported two events. A null uuid
// leaves it all zero.
int script_client(const char* port_name, const ipc::uuid_t* uuid,
                  int after_events) {
  chan_script c;
  c.port = port_name;
  c.incoming = true;
  c.visible_after = after_events;
  if (uuid) c.uuid = *uuid;
  w()->chans.push_back(c);
  return (int)w()->chans.size() - 1;
}

void script_message(int chan, const bytes& msg) {
  w()->chans[chan].inbox.push_back(msg);
}
void script_hangup(int chan) {
  w()->chans[chan].hangup = true;
}
// Each successful send releases one queued arrival, so two scripted replies need two sends.
void script_message_after_send(int chan, const bytes& msg) {
  w()->chans[chan].after_send.push_back({false, msg});
}
void script_hangup_after_send(int chan) {
  w()->chans[chan].after_send.push_back({true, {}});
}
void script_event(int chan, uint32_t events) {
  w()->chans[chan].oneshots.push_back({false, (int)events});
}
void script_wait_error(int chan, int err) {
  w()->chans[chan].oneshots.push_back({true, err});
}
void script_send_result(int chan, long result) {
  w()->chans[chan].send_results.push_back(result);
}
void script_get_msg_error(int chan, int err) {
  w()->chans[chan].get_msg_errors.push_back(err);
}
void script_read_result(int chan, long result) {
  w()->chans[chan].read_results.push_back(result);
}
// The port need not exist yet: the entry is made here, and port_create keeps the events queued in
// it.
void script_port_event(const char* port_name, uint32_t events) {
  w()->ports[port_name].events.push_back(events);
}
void script_end_wait_any(int err) {
  w()->end_error = err;
}

const std::vector<bytes>& sent(int chan) {
  return w()->chans[chan].sent;
}
// Keeps its number after close, when another connection may already own that handle.
ipc::handle_t handle_of(int chan) {
  return w()->chans[chan].handle;
}
bool closed(int chan) {
  return w()->chans[chan].closed;
}
// Stays true if the connection is closed without put_msg, which lets a test notice a message never
// returned.
bool holds_message(int chan) {
  return w()->chans[chan].taken;
}
void* cookie_of(int chan) {
  return w()->chans[chan].cookie;
}
int connects_to(const char* name) {
  auto it = w()->connects.find(name);
  return it == w()->connects.end() ? 0 : it->second;
}
int stalls() {
  return w()->stalls;
}
int open_handles() {
  return (int)(w()->by_handle.size() + w()->port_handles.size());
}
// Searches with find because indexing the map would create the entry.
bool port_exists(const char* name) {
  auto it = w()->ports.find(name);
  return it != w()->ports.end() && it->second.handle > 0;
}
uint32_t port_flags(const char* name) {
  return w()->ports[name].flags;
}

}  // namespace ipc_script

namespace ipc {

using ipc_script::chan_of;
using ipc_script::port_of;

int host_init(const uuid_t*, world_t) {
  return NO_ERROR;
}

handle_t port_create(const char* path, uint32_t num_recv_bufs,
                     size_t recv_buf_size, uint32_t flags) {
  auto* x = ipc_script::w();
  if (!path || !num_recv_bufs || !recv_buf_size) return ERR_INVALID_ARGS;
  auto& p = x->ports[path];
  if (p.handle > 0) return ERR_ALREADY_EXISTS;
  handle_t h = ipc_script::lowest_free();
  if (h < 0) return h;
  p.handle = h;
  p.flags = flags;
  x->port_handles[h] = path;
  return h;
}

handle_t connect(const char* path, uint32_t) {
  auto* x = ipc_script::w();
  if (!path) return ERR_INVALID_ARGS;
  // Counted before any match is sought, so refused and unknown connects count too.
  x->connects[path]++;
  for (size_t i = 0; i < x->chans.size(); i++) {
    auto& c = x->chans[i];
    if (c.incoming || c.used || c.port != path) continue;
    // Marked before the result is looked at, so a refusal uses up its entry. Scripting an error
    // and then 0 for one name makes the first connect fail and the second succeed.
    c.used = true;
    if (c.connect_result < 0) return c.connect_result;
    handle_t h = ipc_script::lowest_free();
    if (h < 0) return h;
    c.handle = h;
    x->by_handle[h] = (int)i;
    return h;
  }
  return ERR_NOT_FOUND;
}

handle_t accept(handle_t port, uuid_t* peer_uuid) {
  auto* x = ipc_script::w();
  auto it = x->port_handles.find(port);
  if (it == x->port_handles.end()) return ERR_BAD_HANDLE;
  for (size_t i = 0; i < x->chans.size(); i++) {
    auto& c = x->chans[i];
    if (!c.incoming || c.used || c.port != it->second ||
        x->events_reported < c.visible_after)
      continue;
    c.used = true;
    if (c.connect_result < 0) return c.connect_result;
    handle_t h = ipc_script::lowest_free();
    if (h < 0) return h;
    c.handle = h;
    x->by_handle[h] = (int)i;
    if (peer_uuid) *peer_uuid = c.uuid;
    return h;
  }
  return ERR_NO_MSG;
}

int close(handle_t h) {
  auto* x = ipc_script::w();
  if (auto* c = chan_of(h)) {
    c->closed = true;
    // Only the handle goes; the script entry stays so that sent and closed can be checked
    // afterwards.
    x->by_handle.erase(h);
    return NO_ERROR;
  }
  auto it = x->port_handles.find(h);
  if (it != x->port_handles.end()) {
    // Frees the name, so port_create can take it again.
    x->ports[it->second].handle = 0;
    x->port_handles.erase(it);
    return NO_ERROR;
  }
  return ERR_BAD_HANDLE;
}

int set_cookie(handle_t h, void* cookie) {
  if (auto* c = chan_of(h)) {
    c->cookie = cookie;
    return NO_ERROR;
  }
  if (auto* p = port_of(h)) {
    p->cookie = cookie;
    return NO_ERROR;
  }
  return ERR_BAD_HANDLE;
}

// The timeout is ignored: an idle handle times out immediately and is counted as a stall.
int wait(handle_t h, uevent_t* ev, uint32_t) {
  if (!ev) return ERR_INVALID_ARGS;
  if (!chan_of(h) && !port_of(h)) return ERR_BAD_HANDLE;
  int rc = ipc_script::next_event(h, ev);
  if (rc == 1) return NO_ERROR;
  if (rc < 0) return rc;
  ipc_script::w()->stalls++;
  return ERR_TIMED_OUT;
}

int wait_any(uevent_t* ev, uint32_t) {
  auto* x = ipc_script::w();
  if (!ev) return ERR_INVALID_ARGS;
  for (int k = 1; k <= ipc_script::kMaxHandles; k++) {
    // Starts after the handle reported last, so a busy one cannot starve the others. After handle
    // 3 the scan runs 4 to 64, then 1, 2 and finally 3.
    handle_t h = (x->last_reported + k - 1) % ipc_script::kMaxHandles + 1;
    if (!chan_of(h) && !port_of(h)) continue;
    int rc = ipc_script::next_event(h, ev);
    // A scripted error ends the scan without counting as an event or moving the turn.
    if (rc < 0) return rc;
    if (rc == 1) {
      x->last_reported = h;
      x->events_reported++;
      return NO_ERROR;
    }
  }
  return x->end_error;
}

int get_msg(handle_t h, ipc_msg_info_t* info) {
  auto* c = chan_of(h);
  if (!c) return ERR_BAD_HANDLE;
  // A scripted error leaves the inbox alone, so a later call can still take the message.
  if (!c->get_msg_errors.empty()) {
    int e = c->get_msg_errors.front();
    c->get_msg_errors.pop_front();
    return e;
  }
  // One message at a time: the next is available only after put_msg.
  if (c->taken || c->inbox.empty()) return ERR_NO_MSG;
  c->taken = true;
  c->taken_msg = c->inbox.front();
  c->inbox.pop_front();
  c->taken_id = ++c->next_id;
  info->len = c->taken_msg.size();
  info->id = c->taken_id;
  info->num_handles = 0;
  return NO_ERROR;
}

ssize_t read_msg(handle_t h, uint32_t msg_id, uint32_t offset, ipc_msg_t* msg) {
  auto* c = chan_of(h);
  if (!c) return ERR_BAD_HANDLE;
  if (!c->taken || msg_id != c->taken_id || !msg ||
      offset > c->taken_msg.size())
    return ERR_INVALID_ARGS;
  // Fills the buffers in turn from the offset. For a 10-byte message at offset 4 with two 4-byte
  // buffers, 4 and then 2 bytes are copied and 6 is returned. An offset equal to the length gives
  // 0.
  size_t pos = offset;
  for (uint32_t i = 0; i < msg->num_iov && pos < c->taken_msg.size(); i++) {
    size_t n = c->taken_msg.size() - pos;
    if (n > msg->iov[i].len) n = msg->iov[i].len;
    memcpy(msg->iov[i].base, c->taken_msg.data() + pos, n);
    pos += n;
  }
  // The bytes are already copied here; the script changes only the reported count.
  if (!c->read_results.empty()) {
    long r = c->read_results.front();
    c->read_results.pop_front();
    return r;
  }
  return (ssize_t)(pos - offset);
}

int put_msg(handle_t h, uint32_t msg_id) {
  auto* c = chan_of(h);
  if (!c) return ERR_BAD_HANDLE;
  if (!c->taken || msg_id != c->taken_id) return ERR_INVALID_ARGS;
  c->taken = false;
  c->taken_msg.clear();
  return NO_ERROR;
}

ssize_t send_msg(handle_t h, ipc_msg_t* msg) {
  auto* c = chan_of(h);
  if (!c) return ERR_BAD_HANDLE;
  if (!msg) return ERR_INVALID_ARGS;
  ipc_script::bytes all;
  for (uint32_t i = 0; i < msg->num_iov; i++) {
    const uint8_t* b = (const uint8_t*)msg->iov[i].base;
    all.insert(all.end(), b, b + msg->iov[i].len);
  }
  long r = (long)all.size();
  if (!c->send_results.empty()) {
    r = c->send_results.front();
    c->send_results.pop_front();
  }
  // Leaves before the recording and before after_send, so a failed send triggers no arrival.
  if (r < 0) return r;
  c->sent.push_back(all);
  if (!c->after_send.empty()) {
    auto a = c->after_send.front();
    c->after_send.pop_front();
    if (a.hangup_item)
      c->hangup = true;
    else
      c->inbox.push_back(a.msg);
  }
  return r;
}

}  // namespace ipc
