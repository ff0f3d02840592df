// One request's round trip through the auto-test server, the version
// command, against a bare echo over the same kind of socket (an abstract
// Unix stream connection): the "ratio" counter is the server's time over
// the echo's, both measured in one run.
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cutils/properties.h>
#include <cutils/sockets.h>

#include <chrono>
#include <future>
#include <string>

#include "command_table.h"
#include "daemon_link.h"
#include "eng_daemon.h"
#include "handlers.h"
#include "platform/local_socket.h"
#include "scratch_root.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kWaitMs = 10000;

// The server's connection loop on a thread, until `stop` is written.
struct Server {
  int stop[2];
  daemon_link_config config;
  std::future<int> done;

  Server() {
    if (pipe2(stop, O_CLOEXEC) != 0) abort();
    daemon_link_config_init(&config);
    config.stop_fd = stop[0];
    done = std::async(std::launch::async,
                      [this] { return daemon_link_run(&config); });
  }
  ~Server() {
    if (write(stop[1], "x", 1) != 1) abort();
    done.wait();
    close(stop[0]);
    close(stop[1]);
  }
};

// A bare echo on another abstract name: read what came, write it back.
struct Echo {
  int listen_fd, stop[2];
  std::future<void> done;

  Echo() {
    listen_fd =
        socket_local_server(phone_socket_name("bench_echo"),
                            ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM);
    if (listen_fd < 0 || pipe2(stop, O_CLOEXEC) != 0) abort();
    done = std::async(std::launch::async, [this] { serve(); });
  }
  ~Echo() {
    if (write(stop[1], "x", 1) != 1) abort();
    done.wait();
    close(listen_fd);
    close(stop[0]);
    close(stop[1]);
  }
  void serve() {
    int fd = accept(listen_fd, nullptr, nullptr);
    char buf[2048];
    for (;;) {
      struct pollfd p[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0 || p[1].revents) break;
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0 || write(fd, buf, (size_t)n) != n) break;
    }
    close(fd);
  }
};

bool read_exact(int fd, char* buf, size_t len) {
  for (size_t got = 0; got < len;) {
    ssize_t n = read(fd, buf + got, len - got);
    if (n <= 0) return false;
    got += (size_t)n;
  }
  return true;
}

void BM_VersionRoundTripAgainstEcho(benchmark::State& state) {
  ScratchRoot root;
  property_set("ro.build.version.release", "8.1.0");
  test_table_clear();
  testRegisterFun(0, testReserved);

  EngDaemon daemon;
  std::string why, hello;
  if (!daemon.listen(ENG_SOCKET_NAME, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  Server server;
  if (!daemon.accept(kWaitMs, &hello)) {
    state.SkipWithError("the server did not connect");
    return;
  }
  Echo echo;
  int echo_fd =
      socket_local_client(phone_socket_name("bench_echo"),
                          ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM);
  const std::string request = eng_request(1, 0, std::string(1, '\0'));
  char echoed[64];

  // Both sides are driven by the same plain client: one write, then reads
  // of what comes back (the server's count, then its 51 bytes).
  const int server_fd = daemon.connection_fd();
  char reply[64];
  double server_s = 0, echo_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (write(server_fd, request.data(), request.size()) !=
            (ssize_t)request.size() ||
        !read_exact(server_fd, reply, 4) || memcmp(reply, "\x33\0\0\0", 4) ||
        !read_exact(server_fd, reply, 51)) {
      state.SkipWithError("no version reply");
      break;
    }
    auto t1 = Clock::now();
    if (write(echo_fd, request.data(), request.size()) !=
            (ssize_t)request.size() ||
        !read_exact(echo_fd, echoed, request.size())) {
      state.SkipWithError("no echo");
      break;
    }
    auto t2 = Clock::now();
    server_s += std::chrono::duration<double>(t1 - t0).count();
    echo_s += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = echo_s > 0 ? server_s / echo_s : 0;
  close(echo_fd);
  test_table_clear();
}
BENCHMARK(BM_VersionRoundTripAgainstEcho)->UseRealTime();

}  // namespace
