// The one place where the product reads its long waits (20 s key waits,
// 30 s socket polls, modem start-up, ...). The product keeps the real values;
// a test or a simulated run scales them down. On the phone the scale is 1.
#pragma once

// The wait to use for a real wait of `ms` milliseconds: ms times the scale,
// at least 1 when ms > 0. The scale is PHONE_TIME_SCALE (a positive decimal
// such as 0.01) unless a test set one; default 1.
long phone_wait_ms(long ms);
// The same in microseconds (for usleep-style waits).
long phone_wait_us(long us);
// Seconds in, milliseconds out: phone_wait_ms(s * 1000).
long phone_wait_s_ms(long s);

// Sets the scale for this process (tests); 0 or less restores the default.
void phone_time_set_scale(double scale);
double phone_time_scale(void);
