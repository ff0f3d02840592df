// The debug-file mirror.
#include "debug_mirror.h"

#include <android/log.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "platform/file_create.h"

namespace {

// Formats printf-style messages into one shared buffer and appends them to a log file, all under
// one mutex. Messages are dropped while the atomic switch is off; one that finds no file open
// first opens the default path. Switching off leaves the file open.
const int kLineMax = 4090;  // characters of one message

struct mirror_state {
  std::atomic<int> enabled;
  pthread_mutex_t lock;
  FILE* file;               // guarded by lock
  char line[kLineMax + 6];  // guarded by lock
};

mirror_state s_mirror = {{0}, PTHREAD_MUTEX_INITIALIZER, NULL, ""};

// The mirror's own complaints go to the log only: mirroring them would
// come back here under the lock.
void complain(const char* func, int line) {
  __android_log_print(ANDROID_LOG_ERROR, "BrimVla",
                      "!!!!!!!! %s(), line: %d Asserted !!!!!!!!", func, line);
}

// The caller holds the lock. A file still open is reported, closed and replaced.
int open_locked(const char* path) {
  if (s_mirror.file != NULL) {
    complain("dbgMsg2FileOpen", __LINE__);
    fclose(s_mirror.file);
    s_mirror.file = NULL;
  }
  FILE* f = phone_fopen_mode(path, "a+", 0644);
  if (f == NULL) return -1;
  // The size is checked only here, so an open file can grow past the limit; exactly 524288 bytes
  // is still kept.
  if (fseek(f, 0, SEEK_END) == 0 && ftell(f) > DBG_MSG_MAX_SIZE) {
    fclose(f);
    f = phone_fopen_mode(path, "w", 0644);
    if (f == NULL) return -1;
  }
  s_mirror.file = f;
  return 0;
}

}  // namespace

void dbgMsg2FileEnable(int on) {
  s_mirror.enabled.store(on != 0);
}

int dbgMsg2FileEnabled(void) {
  return s_mirror.enabled.load(std::memory_order_relaxed);
}

int dbgMsg2FileOpen(const char* path) {
  pthread_mutex_lock(&s_mirror.lock);
  int rc = open_locked(path);
  pthread_mutex_unlock(&s_mirror.lock);
  return rc;
}

void dbgMsg2File(const char* fmt, ...) {
  if (!dbgMsg2FileEnabled()) return;
  pthread_mutex_lock(&s_mirror.lock);
  if (s_mirror.file == NULL) {
    char path[64];
    snprintf(path, sizeof path, "%s/%s", DBG_MSG_DIR, DBG_MSG_NAME);
    // On failure the file stays NULL: this message is dropped and the next one tries again.
    open_locked(path);
  }
  if (s_mirror.file != NULL) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(s_mirror.line, kLineMax + 1, fmt, ap);
    va_end(ap);
    // vsnprintf returns the untruncated length, 5000 for a 5000-character message cut to 4090, so
    // strlen measures what is there; the newline then lands at index 4090.
    size_t len = n < 0 ? 0 : strlen(s_mirror.line);
    if (len == 0 ||
        (s_mirror.line[len - 1] != '\n' && s_mirror.line[len - 1] != '\r'))
      s_mirror.line[len++] = '\n';
    fwrite(s_mirror.line, 1, len, s_mirror.file);
    fflush(s_mirror.file);
  }
  pthread_mutex_unlock(&s_mirror.lock);
}

void dbg_mirror_reset(void) {
  pthread_mutex_lock(&s_mirror.lock);
  s_mirror.enabled.store(0);
  if (s_mirror.file != NULL) fclose(s_mirror.file);
  s_mirror.file = NULL;
  pthread_mutex_unlock(&s_mirror.lock);
}
