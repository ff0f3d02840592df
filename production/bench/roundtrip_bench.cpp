// Production-line round trips against their floor: a command production
// answers alone and one it relays to the fake keymaster, each on a channel
// kept open and on a new channel per command (as the production-line tool
// sends them), interleaved with a bare SOCK_SEQPACKET ping-pong between two
// processes. The "ratio" counter is the command's time over the
// ping-pong's: 1 for the local command and 2 for the relayed one (two hops)
// are the floors.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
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

// A second process answering every packet on `fd` with the same bytes: the
// floor of one request and one answer between two processes.
struct echo_process {
  int fd = -1;
  pid_t pid = -1;

  bool start() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
      return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      close(sv[0]);
      char buf[4096];
      for (;;) {
        ssize_t n = recv(sv[1], buf, sizeof(buf), 0);
        if (n <= 0 || send(sv[1], buf, (size_t)n, 0) != n) _exit(0);
      }
    }
    close(sv[1]);
    fd = sv[0];
    return true;
  }

  bool round(const void* req, size_t len) {
    char rsp[4096];
    return send(fd, req, len, 0) == (ssize_t)len &&
           recv(fd, rsp, sizeof(rsp), 0) > 0;
  }

  ~echo_process() {
    if (fd >= 0) close(fd);  // the echo loop ends on end of file
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

// How one command is sent: on a channel kept open, or on a new channel each
// time as the production-line tool does.
enum channel_use { KEPT_CHANNEL, NEW_CHANNEL };

struct command_case {
  uint32_t word;
  size_t payload;   // bytes after the command word
  long answer_len;  // what production answers
};

// Rounds of `kBatch` commands, each followed by `kBatch` ping-pongs of the
// same request size, so both see the same machine at the same moment. The
// benchmark's own time is the command's; "ratio" is command over ping-pong.
void run_interleaved(benchmark::State& state, const command_case& c,
                     channel_use use) {
  constexpr int kBatch = 20;
  world w;
  echo_process echo;
  if (!w.start() || !echo.start()) {
    state.SkipWithError("the simulated secure world did not start");
    return;
  }
  std::vector<uint8_t> req(4 + c.payload, 0x5a);
  memcpy(req.data(), &c.word, 4);
  uint8_t rsp[4096];
  ipc::handle_t chan = -1;
  if (use == KEPT_CHANNEL) {
    chan = ipc_client_open(kPort, 10000);
    if (chan <= 0) {
      state.SkipWithError("cannot connect to production");
      return;
    }
  }
  double command_s = 0, pingpong_s = 0;
  long commands = 0;
  for (auto _ : state) {
    double t0 = now_s();
    for (int i = 0; i < kBatch; i++) {
      long n;
      if (use == KEPT_CHANNEL) {
        n = ipc_client_send(chan, req.data(), req.size(), 10000);
        if (n >= 0) n = ipc_client_recv(chan, rsp, sizeof(rsp), 10000);
      } else {
        n = ipc_client_call(kPort, req.data(), req.size(), rsp, sizeof(rsp),
                            10000);
      }
      if (n != c.answer_len) {
        state.SkipWithError("production did not answer as expected");
        break;
      }
    }
    double t1 = now_s();
    for (int i = 0; i < kBatch; i++) echo.round(req.data(), req.size());
    double t2 = now_s();
    state.SetIterationTime((t1 - t0) / kBatch);
    command_s += t1 - t0;
    pingpong_s += t2 - t1;
    commands += kBatch;
  }
  if (chan > 0) ipc::close(chan);
  if (commands == 0) return;
  state.counters["command_us"] = command_s / commands * 1e6;
  state.counters["pingpong_us"] = pingpong_s / commands * 1e6;
  state.counters["ratio"] = pingpong_s > 0 ? command_s / pingpong_s : 0;
}

// SYSTEM_CLOSE: production answers it alone (the word and a status).
const command_case kLocal = {26, 4, 8};
// SEND_KEYBOX: relayed to the keymaster, its status relayed back.
const command_case kRelayed = {34, 64, 8};

void BM_LocalCommandKeptChannel(benchmark::State& state) {
  run_interleaved(state, kLocal, KEPT_CHANNEL);
}
void BM_RelayedCommandKeptChannel(benchmark::State& state) {
  run_interleaved(state, kRelayed, KEPT_CHANNEL);
}
void BM_LocalCommandNewChannel(benchmark::State& state) {
  run_interleaved(state, kLocal, NEW_CHANNEL);
}
void BM_RelayedCommandNewChannel(benchmark::State& state) {
  run_interleaved(state, kRelayed, NEW_CHANNEL);
}
BENCHMARK(BM_LocalCommandKeptChannel)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelayedCommandKeptChannel)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocalCommandNewChannel)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelayedCommandNewChannel)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
