// The wake-lock module over the power files of the phone.
#include "wake_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "platform/root_files.h"

#define BRIM_LOG_TAG "power"
#include "brim_log.h"

namespace {

enum { ACQUIRE_FD, RELEASE_FD, STATE_FD, FD_COUNT };

const char* const kNewPaths[FD_COUNT] = {
    "/sys/power/wake_lock", "/sys/power/wake_unlock", "/sys/power/state"};
const char* const kOldPaths[FD_COUNT] = {
    "/sys/android_power/acquire_partial_wake_lock",
    "/sys/android_power/release_wake_lock", "/sys/android_power/request_state"};

struct wake_lock_state {
  std::atomic<int> fds[FD_COUNT];  // read by the signal handler
  int error;                       // the error of the first open, or 0
  int initialized;
  const char* on_word;
  const char* off_word;
};

wake_lock_state s_wl = {{{-1}, {-1}, {-1}}, 0, 0, "on", "mem"};

// The first open of the files: the new paths, else the old ones; when
// `older_words` it also takes the older files' screen-state words.
void initialize_fds(bool older_words) {
  if (s_wl.initialized) return;
  if (open_file_descriptors(kNewPaths) < 0) {
    open_file_descriptors(kOldPaths);
    if (older_words) {
      s_wl.on_word = "wake";
      s_wl.off_word = "standby";
    }
  }
  s_wl.initialized = 1;
}

int write_id(int which, const char* id) {
  ssize_t n = write(s_wl.fds[which].load(), id, strlen(id));
  return n < 0 ? -errno : (int)n;
}

}  // namespace

int open_file_descriptors(const char* const paths[]) {
  int opened[FD_COUNT];
  for (int i = 0; i < FD_COUNT; i++) {
    // Written, so opened beneath the root: a regular file or nothing.
    opened[i] = phone_open_regular(paths[i], O_RDWR, 0);
    if (opened[i] < 0) {
      fprintf(stderr, "fatal error opening \"%s\"\n", paths[i]);
      s_wl.error = errno;
      // Files of a set that did not open whole are not kept.
      while (i-- > 0) close(opened[i]);
      return -1;
    }
  }
  for (int i = 0; i < FD_COUNT; i++) s_wl.fds[i].store(opened[i]);
  s_wl.error = 0;
  return 0;
}

int acquire_wake_lock(int lock, const char* id) {
  initialize_fds(false);
  if (s_wl.error) return s_wl.error;
  if (lock != PARTIAL_WAKE_LOCK) return EINVAL;
  return write_id(ACQUIRE_FD, id);
}

int release_wake_lock(const char* id) {
  initialize_fds(false);
  if (s_wl.error) return s_wl.error;
  return write_id(RELEASE_FD, id);
}

int set_screen_state(int on) {
  brim_log(ANDROID_LOG_INFO, BRIM_LOG_TAG, "D ", "*** set_screen_state %d", on);
  initialize_fds(true);
  const char* word = on ? s_wl.on_word : s_wl.off_word;
  if (s_wl.error || write(s_wl.fds[STATE_FD].load(), word, strlen(word)) < 0)
    brim_log(ANDROID_LOG_ERROR, BRIM_LOG_TAG, "E ",
             "Failed setting last user activity: g_error=%d\n", s_wl.error);
  return 0;
}

int release_wake_lock_from_signal(const char* id) {
  int fd = s_wl.fds[RELEASE_FD].load();
  if (fd < 0) return -1;
  size_t len = 0;
  while (id[len] != '\0') len++;
  return write(fd, id, len) < 0 ? -1 : 0;
}

void wake_lock_reset(void) {
  for (auto& fd : s_wl.fds) {
    int old = fd.exchange(-1);
    if (old >= 0) close(old);
  }
  s_wl.error = 0;
  s_wl.initialized = 0;
  s_wl.on_word = "on";
  s_wl.off_word = "mem";
}
