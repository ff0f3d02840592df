// Threads for the GPS module.
#include "gps_thread.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>

#include "common_log.h"

namespace {

struct thread_start {
  void (*start)(void*);
  void* arg;
};

// The module's start function takes and returns what pthread's does not.
void* run_start(void* p) {
  // Copied and freed before the call, so nothing leaks if start never returns.
  thread_start what = *(thread_start*)p;
  free(p);
  what.start(what.arg);
  return NULL;
}

}  // namespace

pthread_t create_thread_callback(const char* name, void (*start)(void*),
                                 void* arg) {
  LOGD("%s: %s\n", __func__, name != NULL ? name : "(unnamed)");
  thread_start* what = (thread_start*)malloc(sizeof(thread_start));
  if (what == NULL || start == NULL) {
    free(what);
    return 0;
  }
  what->start = start;
  what->arg = arg;
  pthread_t thread = 0;
  int rc = pthread_create(&thread, NULL, run_start, what);
  if (rc != 0) {
    // pthread_create returns its error instead of setting errno, which LOGE_FAIL reads.
    errno = rc;
    LOGE_FAIL("pthread_create failed");
    // No thread started, so run_start will not free this.
    free(what);
    return 0;
  }
  return thread;
}

int gnss_whole_dbhz(float c_n0) {
  // Only NaN differs from itself; converting it to int is undefined.
  if (c_n0 != c_n0) return 0;
  // INT_MAX has no exact float, so the bound is 2^31; -2^31 itself fits. 41.9 gives 41, -0.5 gives
  // 0.
  if (c_n0 >= 2147483648.0f) return INT_MAX;
  if (c_n0 < -2147483648.0f) return INT_MIN;
  return (int)c_n0;
}
