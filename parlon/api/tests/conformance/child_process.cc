/*
 * Runs a child with its three standard streams on pipes and serves them all from one poll loop, so
 * a full pipe in one direction cannot block the other. RunChild makes the pipes, spawns, drops the
 * child's ends, feeds and collects, and then waits for the exit against the same deadline. A child
 * that overruns is killed before the final waitpid, which reaps it. A descriptor of -1 stands for
 * closed, and both the loop and the cleanup depend on that.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace conformance {
namespace {

long long NowMs() {
  // The monotonic clock keeps deadlines unaffected when the system time is set.
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// A writer to a child that died early must get EPIPE, not a fatal SIGPIPE.
void IgnoreSigpipeOnce() {
  // The initialiser of a static local runs once even with concurrent callers. The setting holds
  // for the whole process, not just for this call.
  static bool done = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::string& input, int timeout_ms) {
  ChildResult result;
  IgnoreSigpipeOnce();
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // Close-on-exec keeps the parent's ends out of the child. Otherwise the child would hold the
  // write end of its own input and never see end of file. The copies made by dup2 do not carry the
  // flag, so streams 0 to 2 survive the exec.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
      pipe2(err, O_CLOEXEC) != 0) {
    result.error = std::string("pipe2: ") + strerror(errno);
    for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]})
      CloseFd(fd);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so the child gets the default SIGPIPE action
  // back.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must drop its copies of the child's ends: while it held a write end open, reading
  // that pipe would never reach end of file.
  CloseFd(&in[0]);
  CloseFd(&out[1]);
  CloseFd(&err[1]);
  // posix_spawn returns the error number itself, so the text comes from rc and not from errno.
  if (rc != 0) {
    result.error = std::string("posix_spawn: ") + strerror(rc);
    for (int* fd : {&in[1], &out[0], &err[0]}) CloseFd(fd);
    return result;
  }
  result.started = true;

  // Without O_NONBLOCK, a write larger than the free pipe space would block here while the child
  // waits for its output to be read.
  for (int fd : {in[1], out[0], err[0]})
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  size_t written = 0;
  if (input.empty()) CloseFd(&in[1]);
  // One deadline covers feeding, reading and the exit. With a timeout of 0 the first pass already
  // finds no time left and marks the run as timed out.
  long long deadline = NowMs() + timeout_ms;
  while (out[0] >= 0 || err[0] >= 0 || in[1] >= 0) {
    long long left = deadline - NowMs();
    if (left <= 0) {
      result.timed_out = true;
      break;
    }
    // The set is rebuilt on each pass, so closed streams drop out and the loop ends once all three
    // are closed.
    pollfd fds[3];
    int n = 0;
    if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
    if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
    if (err[0] >= 0) fds[n++] = {err[0], POLLIN, 0};
    int ready = poll(fds, n, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      result.error = std::string("poll: ") + strerror(errno);
      break;
    }
    for (int i = 0; i < n && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        ssize_t w =
            write(in[1], input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A failed write, such as EPIPE from a child that stopped reading, ends the input alone;
        // its output is still collected.
        if (w < 0 && errno != EAGAIN && errno != EINTR) CloseFd(&in[1]);
        if (written == input.size()) CloseFd(&in[1]);
        continue;
      }
      char buf[4096];
      // A hang-up also sets revents, and the read then returns 0, which closes the stream.
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      std::string* sink = fds[i].fd == out[0] ? &result.out : &result.err;
      if (r > 0) {
        sink->append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        CloseFd(fds[i].fd == out[0] ? &out[0] : &err[0]);
      }
    }
  }
  for (int* fd : {&in[1], &out[0], &err[0]}) CloseFd(fd);

  // The pipes may close before the child ends: wait for its exit on a pidfd
  // within the same deadline.
  if (!result.timed_out) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
      long long left = deadline - NowMs();
      pollfd pfd = {pidfd, POLLIN, 0};
      if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) == 0)
        result.timed_out = true;
      close(pidfd);
    }
  }
  // The child has not been reaped yet, so pid still refers to it.
  if (result.timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.error = std::string("waitpid: ") + strerror(errno);
      return result;
    }
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace conformance
