// The loop every fake peer runs; see fake_peer.h.
#include "fake_peer.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "fake_script.h"
#include "platform/file_create.h"
#include "platform/phone_root.h"

namespace {

void sleep_ms(long ms) {
  if (ms <= 0) return;
  // Splits the time into whole seconds and nanoseconds: 1500 ms becomes 1 s and 500000000 ns.
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000};
  // nanosleep stores the unslept time back into ts, so a sleep cut short by a signal resumes with
  // the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// Takes one message off the channel in three steps: get_msg gives its id and length, read_msg
// copies it, put_msg retires it. With no message, *ok is false and the result is empty.
bytes read_request(ipc::handle_t chan, int* ok) {
  bytes req;
  ipc::ipc_msg_info_t info;
  *ok = ipc::get_msg(chan, &info) == 0;
  if (!*ok) return req;
  req.resize(info.len);
  ipc::iovec_t iov = {req.data(), req.size()};
  ipc::ipc_msg_t msg = {1, &iov, 0, nullptr};
  ipc::read_msg(chan, info.id, 0, &msg);
  ipc::put_msg(chan, info.id);
  return req;
}

// Applies the script to the default answer. Returns 0 to send, 1 to send
// nothing, 2 to hang up.
int apply_script(const fake_peer* peer, uint32_t cmd, fake_answer* a) {
  // Looked up for each request, so an edited script applies from the next request on.
  fake_override o = fake_script_for(peer->name, cmd);
  if (o.delay_ms > 0) {
    fake_journal_flush();  // the request shows while its answer waits
    sleep_ms(o.delay_ms);
  }
  // The delay has already passed here, so it also holds back a hangup or a missing answer. Hangup
  // wins when the script sets both.
  if (o.hangup) return 2;
  if (o.none) return 1;
  if (o.has_word) {
    if (a->msg.size() < 4) a->msg.resize(4);
    memcpy(a->msg.data(), &o.word, 4);
  }
  // The edits build on each other: word, then body, then length. With an 8-byte default answer, a
  // 2-byte body gives 4 + 2 = 6 bytes, and length 10 then adds four zeros.
  if (o.has_body) {
    a->msg.resize(4);
    a->msg.insert(a->msg.end(), o.body.begin(), o.body.end());
  }
  // The default of -1 leaves the size alone. Length 0 empties the message, and serve() then sends
  // nothing.
  if (o.length >= 0) a->msg.resize((size_t)o.length);
  return 0;
}

void serve(const fake_peer* peer, ipc::handle_t chan) {
  int ok;
  bytes req = read_request(chan, &ok);
  if (!ok) return;
  // A request too short to hold a word is looked up in the script as command 0.
  uint32_t cmd = req.size() >= 4 ? get_word(req, 0) : 0;
  fake_answer a;
  // Runs before the script is applied, so the fake's state changes even when the answer is then
  // replaced, dropped or turned into a hangup.
  peer->answer(req, &a);
  int action = apply_script(peer, cmd, &a);
  if (action == 2) {
    fake_journal(peer->name, "cmd %u: hung up", cmd);
    fake_journal_flush();
    ipc::close(chan);
    return;
  }
  fake_journal_flush();
  if (action == 1 || a.msg.empty()) return;
  ipc::iovec_t iov = {a.msg.data(), a.msg.size()};
  ipc::ipc_msg_t msg = {1, &iov, 0, nullptr};
  long rc = ipc::send_msg(chan, &msg);
  // This line misses the flush above; the main loop writes it out before its next wait.
  if (rc < 0)
    fake_journal(peer->name, "cmd %u: answer not sent (%ld)", cmd, rc);
}

}  // namespace

void put_word(bytes* b, uint32_t w) {
  for (int i = 0; i < 4; i++) b->push_back((uint8_t)(w >> (8 * i)));
}

// Bytes past the end count as zero, so a short request is no error: {0x34, 0x12} read at 0 gives
// 0x1234.
uint32_t get_word(const bytes& b, size_t at) {
  uint32_t w = 0;
  for (int i = 0; i < 4 && at + i < b.size(); i++)
    w |= (uint32_t)b[at + i] << (8 * i);
  return w;
}

namespace {

// The journal stays open; its lines are buffered and written out before an
// answer goes to the peer (so whoever reads the answer finds its lines),
// before the fake waits, and every kFlushLines lines.
struct journal_state {
  FILE* file;
  char name[32];
  int unflushed;
} g_journal;

constexpr int kFlushLines = 64;

// Keeps one journal open at a time. Another name flushes and closes the current one first; after a
// failed open, file stays null and the next call tries again.
FILE* journal_file(const char* name) {
  if (g_journal.file && strcmp(g_journal.name, name) == 0)
    return g_journal.file;
  fake_journal_flush();
  if (g_journal.file) fclose(g_journal.file);
  g_journal = journal_state{};
  char path[128];
  snprintf(path, sizeof(path), "/host/secure-world/%s.journal", name);
  g_journal.file = phone_fopen_mode(path, "a", 0644);
  snprintf(g_journal.name, sizeof(g_journal.name), "%s", name);
  return g_journal.file;
}

}  // namespace

void fake_journal(const char* name, const char* fmt, ...) {
  FILE* f = journal_file(name);
  if (!f) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(f, fmt, ap);
  va_end(ap);
  fputc('\n', f);
  // A line is counted once complete, so the 64th unflushed line triggers the write.
  if (++g_journal.unflushed >= kFlushLines) fake_journal_flush();
}

void fake_journal_flush() {
  if (g_journal.file && g_journal.unflushed) fflush(g_journal.file);
  g_journal.unflushed = 0;
}

int fake_peer_main(const fake_peer* peer) {
  // Must come first: the script and journal paths used below are resolved under the phone root.
  phone_root_init(peer->name);
  ipc::host_init(&peer->uuid, ipc::IPC_WORLD_SECURE);
  phone_mkdir_mode("/host/secure-world", 0755);
  // Sleeps before the port exists, so clients meanwhile find no port at all.
  sleep_ms(fake_script_port_delay(peer->name));
  ipc::handle_t port =
      ipc::port_create(peer->port, peer->recv_bufs, peer->recv_buf_size,
                       ipc::IPC_PORT_ALLOW_TA_CONNECT);
  if (port < 0) {
    fprintf(stderr, "%s: cannot create port %s (%d)\n", peer->name, peer->port,
            (int)port);
    return 1;
  }
  fprintf(stderr, "%s: serving %s\n", peer->name, peer->port);
  for (;;) {
    fake_journal_flush();
    ipc::uevent_t ev;
    int rc = ipc::wait_any(&ev, ipc::INFINITE_TIME);
    if (rc < 0) {
      fprintf(stderr, "%s: wait_any failed (%d)\n", peer->name, rc);
      return 1;
    }
    if (ev.handle == port) {
      if (ev.event & ipc::IPC_HANDLE_POLL_READY) ipc::accept(port, nullptr);
      continue;
    }
    // Messages are served before the hangup check because one event can carry both flags; a
    // client's last request is still handled before its channel is closed.
    if (ev.event & ipc::IPC_HANDLE_POLL_MSG) serve(peer, ev.handle);
    if (ev.event & (ipc::IPC_HANDLE_POLL_HUP | ipc::IPC_HANDLE_POLL_ERROR)) {
      ipc::ipc_msg_info_t info;
      // A channel this fake hung up itself is gone already.
      if (ipc::get_msg(ev.handle, &info) != ipc::ERR_BAD_HANDLE)
        ipc::close(ev.handle);
    }
  }
}
