// The key queue of the test programs: Linux key codes and the factory
// program's virtual keys, oldest first, fed by the input thread and by test
// workers, taken by the UI on the main thread.
#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>

#define KEY_QUEUE_MAX 256

// Key codes the UI reads (Linux input codes and virtual keys).
#define KEY_CODE_UP 103
#define KEY_VIR_PASS 105
#define KEY_VIR_FAIL 106
#define KEY_VIR_NEXT_PAGE 107
#define KEY_CODE_DOWN 108
#define KEY_WAIT_TIMEOUT 110  // ETIMEDOUT: ui_wait_key saw no key
#define KEY_CODE_VOLUMEDOWN 114
#define KEY_CODE_VOLUMEUP 115
#define KEY_CODE_POWER 116
#define KEY_CODE_BACK 158
#define KEY_CODE_MEDIA 226  // the headset key

// The real wait of one ui_wait_key slice (scaled by phone_wait_ms).
#define KEY_WAIT_SLICE_MS 20000

struct key_queue_t {
  pthread_mutex_t mutex;
  int count;                // guarded by mutex
  int keys[KEY_QUEUE_MAX];  // guarded by mutex; oldest first
  pthread_cond_t cond;      // signalled for each key added (monotonic clock)
  std::atomic<int> headset_mode;   // 1 while wait_headset_key may take key 226
  std::atomic<int> headset_event;  // set when 226 came in headset mode
};

extern key_queue_t key_queue;

// Adds a key from the input thread: dropped when 256 are queued; the
// headset key in headset mode only sets the event flag.
void key_queue_push(int code);

// The oldest key. With an empty queue it waits in slices of 20 s (scaled)
// and returns 110 when a slice passes without a key.
int ui_wait_key(void);

// The oldest key; with an empty queue it waits until `deadline` on the
// monotonic clock. -1 when the deadline passes first, even when a key
// arrives at that instant (it stays queued); `err` (may be NULL) gets the
// last wait's result, 0 or ETIMEDOUT. The auto-test server's waits.
int key_queue_wait_until(const struct timespec* deadline, int* err);

// Moves the monotonic time `t` on by `ms` milliseconds (for deadlines).
void key_queue_add_ms(struct timespec* t, long ms);

// The oldest key without waiting, or -1 when the queue is empty.
int key_queue_take(void);

// Empties the queue.
void ui_clear_key_queue(void);

// A worker's verdict as a key: 0 -> 158, 1 -> 114, 2 -> 116; other values
// queue nothing, and so does a full queue or a test that has ended.
void ui_push_result(int r);

// Waits about one second (1001 polls of 1 ms) for the headset key: 1 when it
// came (headset mode off again), 0 otherwise (the mode stays on).
int wait_headset_key(void);

// Test items run between these two calls. Keys that workers post after
// ui_test_end() are dropped, so a late verdict never reaches the next screen;
// ui_test_begin() accepts them again. Before the first ui_test_end() they are
// accepted.
void ui_test_begin(void);
void ui_test_end(void);

// Empties the queue, clears both headset flags and accepts worker keys
// again. The wait observer and the wait count belong to whoever watches the
// waits and stay as they are (the count never goes back, so a watcher never
// takes an old wait for a new one).
void key_queue_reset(void);

// Observer called each time ui_wait_key starts waiting on an empty queue,
// with a sequence number counting from 1 (under the queue mutex: it must not
// touch the queue). NULL removes it.
typedef void (*key_wait_observer)(unsigned long seq);
void ui_set_key_wait_observer(key_wait_observer observer);

// Number of times ui_wait_key started waiting on an empty queue.
unsigned long ui_key_wait_count(void);
