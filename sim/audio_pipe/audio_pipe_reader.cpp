/*
 * Runs one thread that sleeps in poll on a FIFO and on a wake pipe, and appends the bytes of each
 * successful read to a list guarded by a mutex. start opens every descriptor before it creates the
 * thread; stop writes to the wake pipe, joins the thread and only then closes them. Other threads
 * take a copy of the list, or wait on the condition variable until it is long enough.
 */
#include "audio_pipe_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/root_files.h"

AudioPipeReader::~AudioPipeReader() {
  stop();
}

bool AudioPipeReader::start(const std::string& path, std::string* why) {
  // "/a/b" splits into folder "/a" and name "b", "/b" into "/" and "b"; "/a/" is refused because
  // no name is left.
  size_t slash = path.rfind('/');
  if (path.empty() || path[0] != '/' || slash == std::string::npos ||
      slash + 1 >= path.size()) {
    *why = "not a phone path: " + path;
    return false;
  }
  std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  std::string name = path.substr(slash + 1);
  int dir_fd = phone_open_beneath(dir.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (dir_fd < 0) {
    *why = "open " + dir + ": " + strerror(errno);
    return false;
  }
  // host-write: inside a folder that was opened beneath the phone root
  int made = mkfifoat(dir_fd, name.c_str(), 0600);
  // Saved at once, since close may overwrite errno.
  int made_errno = errno;
  close(dir_fd);
  if (made != 0 && made_errno != EEXIST) {
    *why = std::string("mkfifo: ") + strerror(made_errno);
    return false;
  }
  // The read end has to come first: a nonblocking open for writing fails with ENXIO while a FIFO
  // has no reader.
  fifo_ = phone_open_beneath(path.c_str(), O_RDONLY | O_NONBLOCK, 0);
  // A write end of its own keeps the FIFO from reading as ended between
  // two writers, so the thread sleeps in poll until the next command.
  if (fifo_ >= 0)
    keep_ = phone_open_beneath(path.c_str(), O_WRONLY | O_NONBLOCK, 0);
  if (fifo_ < 0 || keep_ < 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    *why = std::string("open: ") + strerror(errno);
    // Closes whichever descriptors did open; started_ is still false, so nothing is joined.
    stop();
    return false;
  }
  if (pthread_create(&thread_, nullptr, run, this) != 0) {
    *why = "pthread_create failed";
    stop();
    return false;
  }
  started_ = true;
  return true;
}

void AudioPipeReader::stop() {
  if (started_) {
    char byte = 0;
    if (write(wake_[1], &byte, 1) != 1) {
      // The thread also ends when the pipe is closed below.
    }
    pthread_join(thread_, nullptr);
    started_ = false;
  }
  for (int* fd : {&fifo_, &keep_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void* AudioPipeReader::run(void* self) {
  AudioPipeReader* r = static_cast<AudioPipeReader*>(self);
  for (;;) {
    struct pollfd p[2] = {{r->fifo_, POLLIN, 0}, {r->wake_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    // Tested before the FIFO, so a stop wins over data still waiting there.
    if (p[1].revents != 0) return nullptr;
    char buf[4096];
    // Text longer than 4096 bytes is spread over several entries.
    ssize_t n = read(r->fifo_, buf, sizeof(buf));
    if (n > 0) {
      pthread_mutex_lock(&r->mutex_);
      r->commands_.emplace_back(buf, (size_t)n);
      pthread_cond_broadcast(&r->cond_);
      pthread_mutex_unlock(&r->mutex_);
    }
  }
}

std::vector<std::string> AudioPipeReader::commands() {
  pthread_mutex_lock(&mutex_);
  std::vector<std::string> out = commands_;
  pthread_mutex_unlock(&mutex_);
  return out;
}

bool AudioPipeReader::wait_for(size_t count, int timeout_ms) {
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += timeout_ms / 1000;
  // With 700000000 ns on the clock, a timeout of 2500 ms gives 1200000000 ns, carried below to one
  // more second and 200000000 ns.
  deadline.tv_nsec += (long)(timeout_ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec++;
    deadline.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&mutex_);
  // Nothing clears the list, so count is a total over the object's life, not a number of new
  // commands. The loop also absorbs spurious wakeups.
  while (commands_.size() < count)
    if (pthread_cond_timedwait(&cond_, &mutex_, &deadline) != 0) break;
  bool ok = commands_.size() >= count;
  pthread_mutex_unlock(&mutex_);
  return ok;
}
