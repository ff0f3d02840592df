// The Bluetooth stack's OS callouts. The functions are file-local: their
// names must not meet the power library's wake-lock calls, which the same
// programs link.
#include "bt_callouts.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <time.h>

#include "common_log.h"

namespace {

// One timer for the program's life, created at the first alarm; the alarm
// it calls is the one the latest caller asked for.
struct wake_alarm_state {
  pthread_mutex_t lock;
  bool created;   // guarded by lock
  timer_t timer;  // guarded by lock
  alarm_cb cb;    // guarded by lock
  void* data;     // guarded by lock
};

wake_alarm_state wake_alarm = {
    PTHREAD_MUTEX_INITIALIZER, false, {}, NULL, NULL};

void wake_alarm_expired(union sigval) {
  pthread_mutex_lock(&wake_alarm.lock);
  alarm_cb cb = wake_alarm.cb;
  void* data = wake_alarm.data;
  pthread_mutex_unlock(&wake_alarm.lock);
  if (cb != NULL) cb(data);
}

// Creates the timer under the lock; false when it cannot.
bool create_timer_locked(void) {
  if (wake_alarm.created) return true;
  struct sigevent sev;
  memset(&sev, 0, sizeof(sev));
  sev.sigev_notify = SIGEV_THREAD;
  sev.sigev_notify_function = wake_alarm_expired;
  if (timer_create(CLOCK_MONOTONIC, &sev, &wake_alarm.timer) != 0) {
    LOGE_FAIL_AS("set_wake_alarm", "timer_create: fail create timer");
    return false;
  }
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
    wake_alarm.cb = cb;
    wake_alarm.data = data;
    struct itimerspec when;
    memset(&when, 0, sizeof(when));
    when.it_value.tv_sec = (time_t)(delay_millis / 1000);
    when.it_value.tv_nsec = (long)(delay_millis % 1000) * 1000000L;
    // A zero time would disarm the timer instead: an alarm due now fires
    // at once.
    if (delay_millis == 0) when.it_value.tv_nsec = 1;
    if (timer_settime(wake_alarm.timer, 0, &when, NULL) != 0) {
      LOGE_FAIL_AS("set_wake_alarm", "timer_settime failed");
      armed = false;
    }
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
