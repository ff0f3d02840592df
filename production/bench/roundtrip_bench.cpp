// One production-line round trip (a normal-world client -> production ->
// the fake keymaster -> back, as PRODUCTION_CHECK_KEYBOX does) against a bare
// SOCK_SEQPACKET ping-pong on the same machine. The "ratio" counter is the
// round trip's time over the ping-pong's; a sleeping wait or a polling
// connect in the IPC layer shows up there as a ratio in the thousands.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/phone_root.h"
#include "trusty/ipc_client.h"

extern char** environ;

namespace {

constexpr char kPort[] = "com.android.trusty.production";

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path);
}

double now_s() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The simulated secure world the benchmark talks to; its processes are
// ended by their ids when the benchmark ends.
struct world {
  std::string root;
  std::vector<pid_t> pids;

  bool start() {
    char tmpl[] = "/tmp/pbench-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    root = tmpl;
    for (const char* d :
         {"/dev", "/dev/trusty", "/dev/efuse", "/host", "/host/secure-world"})
      mkdir((root + d).c_str(), 0755);
    phone_root_use(root.c_str());
    ipc::host_init(nullptr, ipc::IPC_WORLD_NORMAL);
    for (const char* name : {"fake-keymaster", "fake-ifaa", "fake-imgversion"})
      spawn(name);
    if (!port_up("com.android.trusty.keymaster.secure") ||
        !port_up("com.zelq.trusty.ifaa.secure"))
      return false;
    spawn("production");
    return port_up(kPort);
  }

  void spawn(const char* name) {
    std::string path = std::string(PHONE_BIN_DIR) + "/" + name;
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
      if (strncmp(*e, "PHONE_ROOT=", 11) != 0) env.push_back(*e);
    env.push_back("PHONE_ROOT=" + root);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {&path[0], nullptr};
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, envp.data()) == 0)
      pids.push_back(pid);
    posix_spawn_file_actions_destroy(&fa);
  }

  static bool port_up(const char* port) {
    ipc::handle_t h = ipc_client_open(port, 10000);
    if (h > 0) ipc::close(h);
    return h > 0 || h == ipc::ERR_CHANNEL_CLOSED;
  }

  ~world() {
    for (pid_t pid : pids) {
      kill(pid, SIGTERM);
      int fd = (int)syscall(SYS_pidfd_open, pid, 0);
      if (fd >= 0) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 5000) == 0) kill(pid, SIGKILL);
        close(fd);
      }
      waitpid(pid, nullptr, 0);
    }
    if (!root.empty())
      nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  }
};

void* echo_peer(void* arg) {
  int fd = *(int*)arg;
  char buf[64];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n <= 0 || send(fd, buf, (size_t)n, 0) != n) break;
  }
  return nullptr;
}

// Mean seconds of one bare SOCK_SEQPACKET ping-pong over `rounds`.
double pingpong_seconds(int rounds) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) return 0;
  pthread_t t;
  pthread_create(&t, nullptr, echo_peer, &sv[1]);
  char req[8] = {44}, rsp[64];
  double start = now_s();
  for (int i = 0; i < rounds; i++) {
    send(sv[0], req, sizeof(req), 0);
    recv(sv[0], rsp, sizeof(rsp), 0);
  }
  double mean = (now_s() - start) / rounds;
  shutdown(sv[0], SHUT_RDWR);
  pthread_join(t, nullptr);
  close(sv[0]);
  close(sv[1]);
  return mean;
}

void BM_SeqpacketPingPong(benchmark::State& state) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  pthread_t t;
  pthread_create(&t, nullptr, echo_peer, &sv[1]);
  char req[8] = {44}, rsp[64];
  for (auto _ : state) {
    send(sv[0], req, sizeof(req), 0);
    benchmark::DoNotOptimize(recv(sv[0], rsp, sizeof(rsp), 0));
  }
  shutdown(sv[0], SHUT_RDWR);
  pthread_join(t, nullptr);
  close(sv[0]);
  close(sv[1]);
}
BENCHMARK(BM_SeqpacketPingPong);

void BM_ProductionCheckKeyboxRoundTrip(benchmark::State& state) {
  world w;
  if (!w.start()) {
    state.SkipWithError("the simulated secure world did not start");
    return;
  }
  const uint8_t req[8] = {44, 0, 0, 0, 0, 0, 0, 0};
  uint8_t rsp[64];
  double start = now_s();
  long iterations = 0;
  for (auto _ : state) {
    long n = ipc_client_call(kPort, req, sizeof(req), rsp, sizeof(rsp), 10000);
    if (n != 9) {
      state.SkipWithError("production did not answer");
      break;
    }
    iterations++;
  }
  double per_call = iterations ? (now_s() - start) / iterations : 0;
  double base = pingpong_seconds(2000);
  state.counters["pingpong_us"] = base * 1e6;
  state.counters["roundtrip_us"] = per_call * 1e6;
  state.counters["ratio"] = base > 0 ? per_call / base : 0;
}
BENCHMARK(BM_ProductionCheckKeyboxRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
