// Reading the time out of the RTC text "/proc/driver/rtc".
#pragma once

#define RTC_TEXT_PATH "/proc/driver/rtc"
#define RTC_TEXT_MAX 100  // bytes of the text looked at

// Minutes: the two digits after the first ':' that is not followed by a
// space; seconds: the two digits after the next ':'. What is not found
// counts as 0.
void rtc_parse_time(const char* text, int* min, int* sec);

// 1 when `new_sec`, read three seconds after `old_sec`, shows a running
// clock: old + 3, or (old + 3) mod 60 when old is 57 or more.
int rtc_clock_runs(int old_sec, int new_sec);
