// The Bluetooth stack's OS callouts. The functions are file-local: their
// names must not meet the power library's wake-lock calls, which the same
// programs link.
//
// The wake alarm is one timer on the monotonic clock for the program's life:
// a timer thread of our own waits for the armed time and runs each expiry's
// callback on a new thread. (A timer_create SIGEV_THREAD timer would do the
// same, but its helper thread is invisible to the thread sanitizer.)
#include "bt_callouts.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#include "common_log.h"
#include "gps_thread.h"
#include "test_deadline.h"

namespace {

struct wake_alarm_state {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed;    // monotonic clock; made with the thread
  bool created = false;      // guarded by lock: the timer thread runs
  bool armed = false;        // guarded by lock
  struct timespec due = {};  // guarded by lock: monotonic expiry time
  alarm_cb cb = NULL;        // guarded by lock: the latest caller's
  void* data = NULL;         // guarded by lock
};

wake_alarm_state wake_alarm;

// Runs cb(data) on a new thread of its own (here, when none can be made).
void fire(alarm_cb cb, void* data) {
  pthread_t thread = create_thread_callback("wake_alarm", cb, data);
  if (thread != 0)
    pthread_detach(thread);
  else
    cb(data);
}

bool reached(const struct timespec& due) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > due.tv_sec ||
         (now.tv_sec == due.tv_sec && now.tv_nsec >= due.tv_nsec);
}

void* timer_thread(void*) {
  pthread_mutex_lock(&wake_alarm.lock);
  for (;;) {
    if (!wake_alarm.armed) {
      pthread_cond_wait(&wake_alarm.changed, &wake_alarm.lock);
      continue;
    }
    if (!reached(wake_alarm.due)) {
      pthread_cond_timedwait(&wake_alarm.changed, &wake_alarm.lock,
                             &wake_alarm.due);
      continue;  // re-armed, or due: look again
    }
    wake_alarm.armed = false;
    alarm_cb cb = wake_alarm.cb;
    void* data = wake_alarm.data;
    pthread_mutex_unlock(&wake_alarm.lock);
    if (cb != NULL) fire(cb, data);
    pthread_mutex_lock(&wake_alarm.lock);
  }
  return NULL;
}

// Creates the timer under the lock; false when it cannot.
bool create_timer_locked(void) {
  if (wake_alarm.created) return true;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&wake_alarm.changed, &attr);
  pthread_condattr_destroy(&attr);
  pthread_t thread;
  int rc = pthread_create(&thread, NULL, timer_thread, NULL);
  if (rc != 0) {
    pthread_cond_destroy(&wake_alarm.changed);
    errno = rc;
    LOGE_FAIL_AS("set_wake_alarm", "timer_create: fail create timer");
    return false;
  }
  pthread_detach(thread);
  wake_alarm.created = true;
  return true;
}

bool bt_set_wake_alarm(uint64_t delay_millis, bool should_wake, alarm_cb cb,
                       void* data) {
  (void)should_wake;
  LOGD_AS("set_wake_alarm", "delay %llu ms\n",
          (unsigned long long)delay_millis);
  pthread_mutex_lock(&wake_alarm.lock);
  bool armed = create_timer_locked();
  if (armed) {
    wake_alarm.due = monotonic_after_ms((long)delay_millis);
    wake_alarm.cb = cb;
    wake_alarm.data = data;
    wake_alarm.armed = true;
    pthread_cond_signal(&wake_alarm.changed);
  }
  pthread_mutex_unlock(&wake_alarm.lock);
  return armed;
}

int bt_acquire_wake_lock(const char* lock_name) {
  (void)lock_name;
  return 0;
}

int bt_release_wake_lock(const char* lock_name) {
  (void)lock_name;
  return 0;
}

}  // namespace

bt_os_callouts_t callouts = {sizeof(bt_os_callouts_t), bt_set_wake_alarm,
                             bt_acquire_wake_lock, bt_release_wake_lock};
