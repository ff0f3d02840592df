/*
 * Holds pending key codes in a fixed array under one mutex, with a condition on which takers sleep
 * until a key is appended. Input keys and worker verdicts enter by separate functions but share
 * one append step, and the takers share one removal step. The headset key can bypass the array
 * through two atomic flags, which its waiter polls without the mutex. The helpers ending in
 * _locked need the mutex held by their caller.
 */
#include "key_queue.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

#include "common_log.h"
#include "platform/wait_time.h"

// The condition is only zeroed here; init_cond sets it up, so it must not be used before
// lock_queue has run once.
key_queue_t key_queue = {PTHREAD_MUTEX_INITIALIZER, 0, {}, {}, {0}, {0}};

namespace {

// What the queue keeps beside the key_queue record.
struct key_queue_state {
  pthread_once_t cond_once;
  key_wait_observer wait_observer;    // guarded by key_queue.mutex
  unsigned long wait_count;           // guarded by key_queue.mutex
  // Starts at 1, so verdicts are accepted before any test has begun.
  std::atomic<int> worker_keys_open;  // written under key_queue.mutex
};

key_queue_state s_queue = {PTHREAD_ONCE_INIT, nullptr, 0, {1}};

// The condition measures its deadline on the monotonic clock, so a change of
// the wall clock (the RTC test sets it) neither stretches nor cuts a wait.
void init_cond(void) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&key_queue.cond, &attr);
  pthread_condattr_destroy(&attr);
}

// Use this instead of locking the mutex directly: it makes sure the condition exists before anyone
// can signal it or wait on it.
void lock_queue(void) {
  pthread_once(&s_queue.cond_once, init_cond);
  pthread_mutex_lock(&key_queue.mutex);
}

// Appends under the mutex; 0, or -1 when the queue is full.
int append_locked(int code) {
  if (key_queue.count >= KEY_QUEUE_MAX) return -1;
  key_queue.keys[key_queue.count++] = code;
  pthread_cond_signal(&key_queue.cond);
  return 0;
}

// Takes the oldest key under the mutex; the others move up.
int take_oldest_locked(void) {
  // Needs count above 0. With 114, 116, 158 queued it returns 114, count drops to 2, and the loop
  // moves 116 and 158 to the front.
  int key = key_queue.keys[0];
  key_queue.count--;
  for (int i = 0; i < key_queue.count; i++)
    key_queue.keys[i] = key_queue.keys[i + 1];
  return key;
}

// Counts a wait on an empty queue and tells the observer (under the mutex).
void note_wait_locked(void) {
  // Runs once per call that finds the queue empty, not once per wake; key_queue_wait_until counts
  // here as well as ui_wait_key.
  s_queue.wait_count++;
  if (s_queue.wait_observer != nullptr)
    s_queue.wait_observer(s_queue.wait_count);
}

}  // namespace

void key_queue_push(int code) {
  lock_queue();
  // The room check comes first, so a full queue drops the headset key in headset mode too.
  if (key_queue.count < KEY_QUEUE_MAX) {
    if (key_queue.headset_mode.load() && code == KEY_CODE_MEDIA)
      key_queue.headset_event.store(1);
    else
      append_locked(code);
  }
  pthread_mutex_unlock(&key_queue.mutex);
}

int ui_wait_key(void) {
  lock_queue();
  if (key_queue.count == 0) {
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    long slice = phone_wait_ms(KEY_WAIT_SLICE_MS);
    key_queue_add_ms(&deadline, slice);
    note_wait_locked();
    // The mutex is held from the empty check until the wait releases it, so a key pushed in
    // between cannot be missed.
    while (key_queue.count == 0) {
      int ret =
          pthread_cond_timedwait(&key_queue.cond, &key_queue.mutex, &deadline);
      if (ret == ETIMEDOUT) {
        pthread_mutex_unlock(&key_queue.mutex);
        return KEY_WAIT_TIMEOUT;
      }
      // A wake that finds no key, because another taker was faster or the wake was spurious, moves
      // the deadline on by one more slice.
      if (key_queue.count == 0) key_queue_add_ms(&deadline, slice);
    }
  }
  int key = take_oldest_locked();
  pthread_mutex_unlock(&key_queue.mutex);
  return key;
}

int key_queue_wait_until(const struct timespec* deadline, int* err) {
  lock_queue();
  int ret = 0;
  if (key_queue.count == 0) note_wait_locked();
  // The deadline is absolute, so a wake without a key waits again without lengthening the total.
  while (key_queue.count == 0 && ret != ETIMEDOUT)
    ret = pthread_cond_timedwait(&key_queue.cond, &key_queue.mutex, deadline);
  int key = ret == ETIMEDOUT ? -1 : take_oldest_locked();
  pthread_mutex_unlock(&key_queue.mutex);
  if (err != NULL) *err = ret;
  return key;
}

// Needs a normalised time and a non-negative ms; one carry is then enough. For example 1 s
// 900000000 ns plus 1200 ms gives 2 s 1100000000 ns, carried to 3 s 100000000 ns.
void key_queue_add_ms(struct timespec* ts, long ms) {
  ts->tv_sec += ms / 1000;
  ts->tv_nsec += (ms % 1000) * 1000000L;
  if (ts->tv_nsec >= 1000000000L) {
    ts->tv_sec++;
    ts->tv_nsec -= 1000000000L;
  }
}

int key_queue_take(void) {
  lock_queue();
  int key = key_queue.count > 0 ? take_oldest_locked() : -1;
  pthread_mutex_unlock(&key_queue.mutex);
  return key;
}

void ui_clear_key_queue(void) {
  lock_queue();
  key_queue.count = 0;
  pthread_mutex_unlock(&key_queue.mutex);
}

void ui_push_result(int r) {
  int code;
  switch (r) {
    case 0:
      code = KEY_CODE_BACK;
      break;
    case 1:
      code = KEY_CODE_VOLUMEDOWN;
      break;
    case 2:
      code = KEY_CODE_POWER;
      break;
    default:
      return;
  }
  lock_queue();
  // Tested under the mutex that ui_test_end takes, so no verdict can slip in after that call has
  // returned.
  if (s_queue.worker_keys_open.load())
    append_locked(code);
  else
    LOGD("%s: test has ended, key %d dropped\n", __func__, code);
  pthread_mutex_unlock(&key_queue.mutex);
}

int wait_headset_key(void) {
  key_queue.headset_mode.store(1);
  for (int i = 0; i <= 1000; i++) {
    if (key_queue.headset_event.load()) {
      key_queue.headset_mode.store(0);
      key_queue.headset_event.store(0);
      return 1;
    }
    usleep(1000);
  }
  return 0;
}

void ui_test_begin(void) {
  lock_queue();
  s_queue.worker_keys_open.store(1);
  pthread_mutex_unlock(&key_queue.mutex);
}

// Verdicts queued before this call stay in the queue; only later ones are dropped.
void ui_test_end(void) {
  lock_queue();
  s_queue.worker_keys_open.store(0);
  pthread_mutex_unlock(&key_queue.mutex);
}

void key_queue_reset(void) {
  lock_queue();
  key_queue.count = 0;
  key_queue.headset_mode.store(0);
  key_queue.headset_event.store(0);
  s_queue.worker_keys_open.store(1);
  pthread_mutex_unlock(&key_queue.mutex);
}

// Observers run under the same mutex, so once this returns the previous one is no longer running.
void ui_set_key_wait_observer(key_wait_observer observer) {
  lock_queue();
  s_queue.wait_observer = observer;
  pthread_mutex_unlock(&key_queue.mutex);
}

unsigned long ui_key_wait_count(void) {
  lock_queue();
  unsigned long n = s_queue.wait_count;
  pthread_mutex_unlock(&key_queue.mutex);
  return n;
}
