// The wall clock the real-time-clock test reads: the system's clock, or one
// a test puts in its place (ticking right, too fast, too slow or not at
// all).
#pragma once

#include <sys/time.h>
#include <time.h>

struct item_clock {
  time_t (*now_seconds)(void);           // time(NULL)
  void (*now_precise)(struct timeval*);  // gettimeofday
};

// Uses `clock` from now on; NULL goes back to the system's clock.
void item_clock_use(const item_clock* clock);

time_t item_time(void);
void item_gettimeofday(struct timeval* tv);
