// The input thread: raw events to keys in the key queue.
#include <linux/input.h>

#include "common/events.h"
#include "common/key_queue.h"
#include "touch_keys.h"
#include "ui_init.h"

namespace {

// The limit must be exceeded, not met: movements of 2 and 1 leave the sum at 3 and push nothing,
// one more step makes 4 and pushes a single key.
const int kTrackballSteps = 3;
const int kKeyCodeLimit = 768;

}  // namespace

// The caller owns the running sum, so movement adds up across calls; a key event or an unlisted
// event type clears it.
void input_process_event(int fd, struct input_event* ev, int* rel_sum) {
  if (fd >= 0) touch_handle_input(fd, ev);
  switch (ev->type) {
    case EV_SYN:
      return;
    case EV_REL:
      if (ev->code != REL_Y) return;
      *rel_sum += ev->value;
      if (*rel_sum > kTrackballSteps) {
        key_queue_push(KEY_CODE_DOWN);
        *rel_sum = 0;
      } else if (*rel_sum < -kTrackballSteps) {
        key_queue_push(KEY_CODE_UP);
        *rel_sum = 0;
      }
      return;
    case EV_KEY:
      *rel_sum = 0;
      // Press (1) and autorepeat (2) both queue the code, a release (0) does not.
      if (ev->code < kKeyCodeLimit && ev->value > 0) key_queue_push(ev->code);
      return;
    default:
      *rel_sum = 0;
      return;
  }
}

void* input_thread(void* arg) {
  (void)arg;
  int rel_sum = 0;
  for (;;) {
    struct input_event ev;
    int fd = ev_get(&ev, 0);
    if (fd < 0) continue;
    input_process_event(fd, &ev, &rel_sum);
  }
  return nullptr;
}
