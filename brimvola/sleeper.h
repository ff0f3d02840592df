// The program's sleeps between steps (service requests, driver start-up,
// the RTC check, ...). Each keeps its real length here and is scaled by
// phone_wait_ms; a test installs its own sleeper to run them at once and to
// act at the moment the program sleeps.
#pragma once

// Sleeps `ms` real milliseconds of the phone.
void brim_sleep_ms(long ms);

// A test's sleeper, given the real length; NULL restores the scaled sleep.
typedef void (*brim_sleeper)(long real_ms);
void brim_set_sleeper(brim_sleeper sleeper);
