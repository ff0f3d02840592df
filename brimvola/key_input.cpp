// The input thread and the key waits of the auto-test server.
#include "key_input.h"

#include <errno.h>
#include <string.h>

#include <atomic>

#include "common/events.h"
#include "common/key_queue.h"
#include "kernel_driver.h"
#include "platform/wait_time.h"
#include "threads.h"

// Turns raw input events into queued keys and gives the rest of the server several ways to wait
// for them. A detached thread started by key_init passes each event to input_process_event, which
// records key states and pushes presses into the shared queue. The wait functions take keys from
// that queue, against absolute monotonic deadlines where they wait. The keypad calls add an open
// flag, so a closed keypad reports -1 without touching the queue. State shared between the threads
// is held in atomics.
#define BRIM_LOG_TAG BRIM_TAG_LINK
#include "brim_log.h"

namespace {

struct key_input_state {
  std::atomic<int> input_open;                // set by inputOpen
  std::atomic<int> pressed[KEY_STATE_CODES];  // written by the input thread
  std::atomic<int> rel_sum;  // the input thread's; reset by tests
};

key_input_state s_input;

void fill_info(struct kpd_info_t* info, int key) {
  info->key = key;
  info->row = 0xFFFF;
  info->col = 0xFFFF;
  info->gio = 0;
  BLOGD("key=%d, row = %d, col = %d, gio = %d", info->key, info->row, info->col,
        info->gio);
}

}  // namespace

void input_process_event(const struct input_event* ev) {
  // Sync events return before the reset below; otherwise the one closing each motion report would
  // wipe the sum being collected.
  if (ev->type == EV_SYN) return;
  if (ev->type == EV_REL) {
    if (ev->code != REL_Y) return;
    int sum = s_input.rel_sum.load() + ev->value;
    // Motion must exceed the threshold: two steps of +2 give 4 and queue one down key, while a sum
    // of exactly 3 keeps waiting. Any excess is discarded with the sum.
    if (sum > TRACKBALL_THRESHOLD) {
      key_queue_push(KEY_CODE_DOWN);
      sum = 0;
    } else if (sum < -TRACKBALL_THRESHOLD) {
      key_queue_push(KEY_CODE_UP);
      sum = 0;
    }
    s_input.rel_sum.store(sum);
    return;
  }
  s_input.rel_sum.store(0);
  // The code indexes pressed, so larger codes must stop here.
  if (ev->type != EV_KEY || ev->code >= KEY_STATE_CODES) return;
  s_input.pressed[ev->code].store(ev->value);
  BLOGD_AS("input_thread", "%s: %d", "input_thread", ev->value);
  // A value of 0 is a release, 1 a press and 2 a repeat, so holding a key queues it again. Touches
  // update the pressed state but are not queued.
  if (ev->value > 0 && ev->code != BTN_TOUCH) key_queue_push(ev->code);
}

void* input_thread(void* arg) {
  (void)arg;
  for (;;) {
    struct input_event ev;
    if (ev_get(&ev, 0) < 0) continue;
    input_process_event(&ev);
  }
  return NULL;
}

int key_init(void) {
  ev_init();
  int err = brim_start_detached(input_thread, NULL);
  if (err != 0) {
    BLOGE("input thread not started: %s", strerror(err));
    return -1;
  }
  return 0;
}

int input_key_state(int code) {
  return code >= 0 && code < KEY_STATE_CODES ? s_input.pressed[code].load() : 0;
}

int ui_wait_key(const struct timespec* deadline) {
  int err = 0;
  int key = key_queue_wait_until(deadline, &err);
  brim_log(ANDROID_LOG_DEBUG, BRIM_LOG_TAG, "D ", "[%s]: key=%d,ret=%d",
           __func__, key, err);
  return key;
}

int ui_wait_key_simp(void) {
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  key_queue_add_ms(&deadline, phone_wait_ms(KEY_WAIT_SIMP_MS));
  return ui_wait_key(&deadline);
}

int ui_read_key(void) {
  return key_queue_take();
}

int inputOpen(void) {
  drvOpen();
  // The queue is emptied before the flag is set, so keys from before the opening cannot answer the
  // first keypad wait.
  ui_clear_key_queue();
  s_input.input_open.store(1);
  return 1;
}

int inputClose(void) {
  drvClose();
  s_input.input_open.store(0);
  return 1;
}

int input_is_open(void) {
  return s_input.input_open.load();
}

int inputKPDWaitKeyPress(struct kpd_info_t* info, int seconds) {
  int key = -1;
  if (s_input.input_open.load()) {
    // The deadline counts from the current whole second, as it always has.
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Dropping the nanoseconds shortens the wait: starting at 100.7 s with 2 unscaled seconds, the
    // deadline is 102.0 s, only 1.3 s away.
    deadline.tv_nsec = 0;
    key_queue_add_ms(&deadline, phone_wait_s_ms(seconds));
    key = ui_wait_key(&deadline);
  }
  fill_info(info, key);
  return key;
}

int inputKPDGetKeyInfo(struct kpd_info_t* info) {
  if (info == NULL) {
    BASSERT();
    return -1;
  }
  // With zero seconds the deadline is never later than now, so only a key already in the queue can
  // be returned.
  return inputKPDWaitKeyPress(info, 0);
}

void key_input_reset(void) {
  s_input.input_open.store(0);
  for (auto& p : s_input.pressed) p.store(0);
  s_input.rel_sum.store(0);
}
