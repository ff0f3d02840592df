/*
 * Takes minutes and seconds from a clock text by its colons and checks that a second reading has
 * advanced.
 */
#include "rtc_time.h"

#include <string.h>

namespace {

// The number written by the (up to) two digits at `p`; 0 when none.
int two_digits(const char* p) {
  int value = 0;
  for (int i = 0; i < 2 && p[i] >= '0' && p[i] <= '9'; i++)
    value = value * 10 + (p[i] - '0');
  return value;
}

}  // namespace

void rtc_parse_time(const char* text, int* min, int* sec) {
  *min = 0;
  *sec = 0;
  // In "time : 12:34:56" the colon before the space is skipped, giving 34 and 56.
  const char* colon = strchr(text, ':');
  while (colon != NULL && colon[1] == ' ') colon = strchr(colon + 1, ':');
  if (colon == NULL) return;
  *min = two_digits(colon + 1);
  colon = strchr(colon + 1, ':');
  if (colon != NULL) *sec = two_digits(colon + 1);
}

int rtc_clock_runs(int old_sec, int new_sec) {
  // For example 58 becomes 61 % 60 = 1.
  return new_sec == old_sec + 3 ||
         (old_sec >= 57 && new_sec == (old_sec + 3) % 60);
}
