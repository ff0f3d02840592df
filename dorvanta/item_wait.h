// The pauses of test items (colours shown, LEDs lit, verdicts left on
// screen): real lengths in the code, scaled for tests and simulated runs.
#pragma once

#include <unistd.h>

#include "platform/wait_time.h"

inline void item_wait_ms(long ms) {
  usleep((useconds_t)phone_wait_us(ms * 1000));
}
