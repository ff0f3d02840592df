/*
 * Runs a callback on its own thread once a monotonic time has passed, unless cancelled first. The
 * struct is filled before the thread starts; cancelling sets the flag under the mutex, signals and
 * joins.
 */
#include "test_deadline.h"

#include <errno.h>
#include <string.h>
#include <time.h>

#include "platform/wait_time.h"

struct timespec monotonic_after_ms(long ms) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += ms / 1000;
  ts.tv_nsec += (ms % 1000) * 1000000L;
  // Starting at 2.7 s, 1500 ms gives 3 s and 1200000000 ns, carried here to 4 s and 200000000 ns.
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec++;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

namespace {

void* deadline_main(void* p) {
  test_deadline* d = static_cast<test_deadline*>(p);
  struct timespec until = monotonic_after_ms(phone_wait_ms(d->ms));
  pthread_mutex_lock(&d->mutex);
  int rc = 0;
  // Spurious wakeups just wait again; the end time is absolute, so that adds no delay.
  while (!d->cancelled && rc != ETIMEDOUT)
    rc = pthread_cond_timedwait(&d->cond, &d->mutex, &until);
  bool fire = !d->cancelled;
  pthread_mutex_unlock(&d->mutex);
  // Called with the mutex released.
  if (fire) d->expire(d->arg);
  return nullptr;
}

}  // namespace

int test_deadline_start(test_deadline* d, long ms, void (*expire)(void*),
                        void* arg) {
  memset(d, 0, sizeof *d);
  pthread_mutex_init(&d->mutex, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&d->cond, &attr);
  pthread_condattr_destroy(&attr);
  d->ms = ms;
  d->expire = expire;
  d->arg = arg;
  if (pthread_create(&d->thread, nullptr, deadline_main, d) != 0) {
    pthread_cond_destroy(&d->cond);
    pthread_mutex_destroy(&d->mutex);
    return -1;
  }
  d->started = true;
  return 0;
}

void test_deadline_cancel(test_deadline* d) {
  if (!d->started) return;
  pthread_mutex_lock(&d->mutex);
  d->cancelled = true;
  pthread_cond_signal(&d->cond);
  pthread_mutex_unlock(&d->mutex);
  pthread_join(d->thread, nullptr);
  // Makes a second cancel return before touching the destroyed mutex.
  d->started = false;
  pthread_cond_destroy(&d->cond);
  pthread_mutex_destroy(&d->mutex);
}
