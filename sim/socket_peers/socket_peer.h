// Fake daemons on the phone's abstract local sockets ("control_modem",
// "wcnd", "brelmodem"), named through phone_socket_name().
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// What the peer does with each connection it accepts.
struct SocketPeerSession {
  std::vector<std::string> chunks;  // written in order, pause_ms apart
  bool close_after = false;         // close once written (forces a reconnect)
};

class SocketPeer {
 public:
  SocketPeer() = default;
  ~SocketPeer();
  SocketPeer(const SocketPeer&) = delete;
  SocketPeer& operator=(const SocketPeer&) = delete;

  // Sessions in the order connections arrive; the last one repeats. With
  // no session the peer only records what it receives.
  void add_session(const SocketPeerSession& s);
  void set_pause_ms(int ms) { pause_ms_ = ms; }

  // Listens on the platform socket `name`. False when it cannot bind.
  bool start(const std::string& name, std::string* why);
  void stop();

  // Everything received, one entry a connection (its bytes as read).
  std::vector<std::string> received();
  int connections();
  // Waits until `count` connections have ended; false after timeout_ms.
  bool wait_received(size_t count, int timeout_ms);
  // Waits until `count` connections were accepted; false after timeout_ms.
  bool wait_connections(int count, int timeout_ms);

 private:
  static void* thread_main(void* self);
  void serve();
  void serve_connection(int fd, const SocketPeerSession* s);

  std::vector<SocketPeerSession> sessions_;
  std::vector<std::string> received_;
  int connections_ = 0;
  int pause_ms_ = 50;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  pthread_t thread_{};
  bool running_ = false;
  std::mutex mu_;
  std::condition_variable cv_;
};
