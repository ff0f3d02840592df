// The scripted engineering daemon.
#include "eng_daemon.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cutils/sockets.h>

#include "platform/local_socket.h"

namespace {

// Plays the daemon's end of a stream socket with one listening socket and at most one accepted
// connection. listen() has to succeed before accept(), and accept() before the calls that send or
// read have a peer; each further peer taken replaces the last. Requests are numbered from seq_ and
// laid out by eng_request(), and replies are gathered by read_exact(). Time limits become
// monotonic deadlines, so a reply that arrives in pieces still has one limit for the whole.
long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Waits for `events` on `fd` until `deadline_ms`: true when they came.
bool wait_for(int fd, short events, long deadline_ms) {
  for (;;) {
    long left = deadline_ms - now_ms();
    // A negative timeout would make poll() wait for ever; with 0 it still reports an event that is
    // already there.
    if (left < 0) left = 0;
    struct pollfd p = {fd, events, 0};
    int n = poll(&p, 1, (int)left);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

}  // namespace

std::string eng_request(uint32_t seq, uint8_t cmd, const std::string& data,
                        uint8_t type, int length) {
  // A negative `length` selects the real size: 3 data bytes give 11, sent as 0b 00. A given
  // `length` goes into the header as it is, so header and data can disagree on purpose.
  unsigned len = length >= 0 ? (unsigned)length : 8u + (unsigned)data.size();
  std::string req;
  for (int i = 0; i < 4; i++) req += (char)(seq >> (8 * i));
  req += (char)(len & 0xff);
  req += (char)((len >> 8) & 0xff);
  req += (char)type;
  req += (char)cmd;
  return req + data;
}

EngDaemon::~EngDaemon() {
  close_connection();
  if (listen_fd_ >= 0) close(listen_fd_);
}

bool EngDaemon::listen(const std::string& name, std::string* why) {
  listen_fd_ =
      socket_local_server(phone_socket_name(name.c_str()),
                          ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM);
  if (listen_fd_ < 0) {
    if (why != nullptr) *why = "listen on " + name + ": " + strerror(errno);
    return false;
  }
  return true;
}

bool EngDaemon::accept(int timeout_ms, std::string* hello) {
  long deadline = now_ms() + timeout_ms;
  while (wait_for(listen_fd_, POLLIN, deadline)) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Only a server of a trusted user may answer for the phone.
    if (!phone_peer_is_trusted(fd)) {
      close(fd);
      continue;
    }
    // The earlier connection is dropped only now, so a refused peer leaves it in use.
    close_connection();
    conn_fd_ = fd;
    char buf[sizeof ENG_HELLO - 1];
    if (!read_exact(buf, sizeof buf, deadline)) return false;
    if (hello != nullptr) hello->assign(buf, sizeof buf);
    return true;
  }
  return false;
}

bool EngDaemon::send_raw(const std::string& bytes) {
  if (conn_fd_ < 0) return false;
  // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
  // would end the process.
  ssize_t n = send(conn_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return n == (ssize_t)bytes.size();
}

bool EngDaemon::send_request(uint8_t cmd, const std::string& data) {
  // The first request carries 1, and a number is used up even when the send fails.
  return send_raw(eng_request(++seq_, cmd, data));
}

bool EngDaemon::read_exact(void* buf, size_t len, long deadline_ms) {
  size_t got = 0;
  while (got < len) {
    if (!wait_for(conn_fd_, POLLIN, deadline_ms)) return false;
    ssize_t n = read(conn_fd_, (char*)buf + got, len - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += (size_t)n;
  }
  return true;
}

bool EngDaemon::read_reply(int timeout_ms, EngReply* reply) {
  if (conn_fd_ < 0) return false;
  long deadline = now_ms() + timeout_ms;
  unsigned char le[4];
  if (!read_exact(le, 4, deadline)) return false;
  // The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more does not
  // overflow an int; ff ff ff ff becomes -1.
  reply->count = (int32_t)((uint32_t)le[0] | (uint32_t)le[1] << 8 |
                           (uint32_t)le[2] << 16 | (uint32_t)le[3] << 24);
  reply->payload.clear();
  if (reply->count <= 0) return true;
  reply->payload.resize((size_t)reply->count);
  return read_exact(&reply->payload[0], reply->payload.size(), deadline);
}

bool EngDaemon::request(uint8_t cmd, const std::string& data, int timeout_ms,
                        EngReply* reply) {
  return send_request(cmd, data) && read_reply(timeout_ms, reply);
}

std::string EngDaemon::drain(int timeout_ms) {
  std::string got;
  char buf[4096];
  // The deadline is renewed on each pass, so a peer that keeps sending can hold this call well
  // beyond `timeout_ms`.
  while (conn_fd_ >= 0 && wait_for(conn_fd_, POLLIN, now_ms() + timeout_ms)) {
    ssize_t n = read(conn_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, (size_t)n);
  }
  return got;
}

bool EngDaemon::wait_closed(int timeout_ms) {
  long deadline = now_ms() + timeout_ms;
  char buf[256];
  while (conn_fd_ >= 0 && wait_for(conn_fd_, POLLIN, deadline)) {
    ssize_t n = read(conn_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read error, such as a reset, counts as closed too; data that came before it is thrown
    // away.
    if (n <= 0) return true;
  }
  return false;
}

void EngDaemon::half_close() {
  if (conn_fd_ >= 0) shutdown(conn_fd_, SHUT_WR);
}

void EngDaemon::close_connection() {
  if (conn_fd_ >= 0) close(conn_fd_);
  conn_fd_ = -1;
}
