/*
 * Hands the unscaled length to an installed sleeper; without one, sleeps the scaled length and
 * goes on with the remaining time after a signal interrupts it.
 */
#include "sleeper.h"

#include <errno.h>
#include <time.h>

#include <atomic>

#include "platform/wait_time.h"

namespace {

std::atomic<brim_sleeper> s_sleeper{nullptr};

}  // namespace

void brim_sleep_ms(long ms) {
  if (brim_sleeper sleeper = s_sleeper.load()) {
    sleeper(ms);
    return;
  }
  long scaled = phone_wait_ms(ms);
  struct timespec ts = {scaled / 1000, (scaled % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void brim_set_sleeper(brim_sleeper sleeper) {
  s_sleeper.store(sleeper);
}
