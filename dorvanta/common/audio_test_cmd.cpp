/*
 * Sends a block of bytes into a named control pipe, trying a fallback pipe when the first cannot
 * be opened. The pipe is non-blocking, so a full one makes the write fail at once; the sender then
 * polls for room and retries until a deadline covering the whole call.
 */
#include "audio_test_cmd.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "common_log.h"
#include "platform/root_files.h"
#include "platform/wait_time.h"

namespace {

// The monotonic clock keeps the deadline unaffected by changes to the system time.
long long now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int open_ctrl_pipe(void) {
  // With O_NONBLOCK, opening a pipe that has no reader fails instead of hanging.
  const int flags = O_WRONLY | O_NONBLOCK;
  int fd = phone_open_beneath(AUDIO_CTRL_PIPE, flags, 0);
  if (fd >= 0) return fd;
  LOGE("open %s failed: %s\n", AUDIO_CTRL_PIPE, strerror(errno));
  fd = phone_open_beneath(AUDIO_CTRL_PIPE_FALLBACK, flags, 0);
  if (fd < 0)
    LOGE("open %s failed: %s\n", AUDIO_CTRL_PIPE_FALLBACK, strerror(errno));
  return fd;
}

// Waits for room in the pipe until `deadline`; 0 when out of time.
int wait_for_room(int fd, long long deadline) {
  long long left = deadline - now_ms();
  if (left <= 0) return 0;
  struct pollfd p = {fd, POLLOUT, 0};
  int n = poll(&p, 1, (int)left);
  // An interrupted poll counts as a retry; the deadline still bounds it.
  if (n < 0) return errno == EINTR ? 1 : 0;
  return 1;  // room, a hang-up or time left over: the next write tells
}

}  // namespace

int SendAudioTestCmd(const unsigned char* data, int data_len) {
  if (data == nullptr) return -1;
  int fd = open_ctrl_pipe();
  if (fd < 0) return -1;
  const long long deadline = now_ms() + phone_wait_ms(AUDIO_CTRL_FULL_WAIT_MS);
  int written = 0;
  int ret = 0;
  while (written < data_len) {
    ret = (int)write(fd, data + written, (size_t)(data_len - written));
    if (ret > 0) {
      written += ret;
      continue;
    }
    if (ret < 0 && errno == EINTR) continue;
    if (ret < 0 && errno == EAGAIN) {
      LOGD("pipe_write_warning ret is %d\n", ret);
      if (wait_for_room(fd, deadline)) continue;
      LOGE("pipe write error ,bytes read is %d\n", written);
      break;
    }
    LOGE("pipe write error ,bytes read is %d\n", written);
    break;
  }
  close(fd);
  // A partial send returns the bytes written, so callers must compare with data_len.
  return written > 0 ? written : ret;
}
