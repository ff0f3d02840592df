// Fake daemons on abstract local sockets.
#include "socket_peer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include <cutils/sockets.h>

#include "platform/local_socket.h"

namespace {

// Plays a daemon's side of a local stream socket on its own thread. start creates the listener,
// the wake pipe and the thread; serve takes clients one after another, and serve_connection sends
// the scripted chunks, then records what the client sends. Sessions, counts and records are shared
// with the caller under mu_, and cv_ wakes the wait functions. stop writes a byte that nobody
// reads, so the pipe stays readable and ends both poll loops.
void sleep_ms(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the time left in ts, so the loop sleeps only the remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

SocketPeer::~SocketPeer() {
  stop();
}

void SocketPeer::add_session(const SocketPeerSession& s) {
  std::lock_guard<std::mutex> lock(mu_);
  sessions_.push_back(s);
}

bool SocketPeer::start(const std::string& name, std::string* why) {
  listen_fd_ =
      socket_local_server(phone_socket_name(name.c_str()),
                          ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM);
  if (listen_fd_ < 0 || pipe2(wake_, O_CLOEXEC) != 0 ||
      pthread_create(&thread_, nullptr, thread_main, this) != 0) {
    // Built before stop(), whose close calls could change errno.
    if (why != nullptr) *why = "listen on " + name + ": " + strerror(errno);
    stop();
    return false;
  }
  running_ = true;
  return true;
}

void SocketPeer::stop() {
  if (running_) {
    if (write(wake_[1], "x", 1) < 0) {
    }
    // Joined before the descriptors are closed, because the thread polls them until it returns.
    pthread_join(thread_, nullptr);
    running_ = false;
  }
  // Closed ones become -1, so the destructor's stop after an explicit one closes nothing twice.
  for (int* fd : {&listen_fd_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

std::vector<std::string> SocketPeer::received() {
  std::lock_guard<std::mutex> lock(mu_);
  return received_;
}

int SocketPeer::connections() {
  std::lock_guard<std::mutex> lock(mu_);
  return connections_;
}

bool SocketPeer::wait_received(size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return received_.size() >= count; });
}

bool SocketPeer::wait_connections(int count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return connections_ >= count; });
}

void* SocketPeer::thread_main(void* self) {
  static_cast<SocketPeer*>(self)->serve();
  return nullptr;
}

void SocketPeer::serve() {
  for (;;) {
    struct pollfd fds[2] = {{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    // The wake pipe is looked at first, so a stop wins over a client waiting to be accepted.
    if (n < 0 || (fds[0].revents & POLLIN) != 0) return;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    SocketPeerSession session;
    bool scripted = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!sessions_.empty()) {
        // Connections take sessions in order and the last one repeats: with two sessions, the
        // first client gets 0, the second 1, the third 1 again.
        size_t i = (size_t)connections_ < sessions_.size()
                       ? (size_t)connections_
                       : sessions_.size() - 1;
        // Copied, so mu_ is free during the connection and add_session can grow the vector
        // meanwhile.
        session = sessions_[i];
        scripted = true;
      }
      // Counted before serving, so wait_connections can return while the chunks are still being
      // sent.
      connections_++;
    }
    cv_.notify_all();
    serve_connection(fd, scripted ? &session : nullptr);
    close(fd);
  }
}

void SocketPeer::serve_connection(int fd, const SocketPeerSession* s) {
  if (s != nullptr) {
    for (size_t i = 0; i < s->chunks.size(); i++) {
      if (i > 0) sleep_ms(pause_ms_);
      // MSG_NOSIGNAL turns a client that has gone into an error here instead of a SIGPIPE.
      if (send(fd, s->chunks[i].data(), s->chunks[i].size(), MSG_NOSIGNAL) < 0)
        return;
    }
    if (s->close_after) return;
  }
  // Record until the client closes, or the peer is stopped.
  std::string got;
  for (;;) {
    struct pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd, POLLIN, 0}};
    int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[0].revents & POLLIN) != 0) break;
    char buf[512];
    ssize_t r = read(fd, buf, sizeof(buf));
    if (r <= 0) break;
    got.append(buf, (size_t)r);
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    // One entry per connection, however many reads it took, and an empty one if the client sent
    // nothing. wait_received therefore counts finished connections.
    received_.push_back(got);
  }
  cv_.notify_all();
}
