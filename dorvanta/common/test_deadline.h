// A scoped deadline for a test item: after `ms` (a real wait, scaled with
// phone_wait_ms) it calls `expire` once on its own thread, unless the item
// cancels it first. Cancelling joins the thread, so nothing of the
// deadline runs after test_deadline_cancel returns. Stands where a test
// would otherwise arm an alarm signal.
#pragma once

#include <pthread.h>
#include <time.h>

struct test_deadline {
  pthread_t thread;
  pthread_mutex_t mutex;
  pthread_cond_t cond;  // monotonic clock
  bool cancelled;       // guarded by mutex
  bool started;
  long ms;
  void (*expire)(void* arg);
  void* arg;
};

// Starts the deadline; 0, or -1 when its thread cannot be made.
int test_deadline_start(test_deadline* d, long ms, void (*expire)(void*),
                        void* arg);

// The monotonic clock's time `ms` milliseconds from now (no scaling), for
// timed waits on conditions that measure the monotonic clock.
struct timespec monotonic_after_ms(long ms);

// Cancels the deadline (when it has not expired yet) and joins its thread.
// Harmless on a deadline that never started.
void test_deadline_cancel(test_deadline* d);
