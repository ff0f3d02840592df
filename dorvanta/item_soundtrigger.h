// The voice wake-up test's recognition start (case 46); the start function
// is in test_items.h.
#pragma once

// Sets the microphone bias control to 1, writes "1" (start recognition) to
// the wake-up DSP and starts the thread that reads its event bytes (a 1 is
// a wake-up and passes the test). Returns 1.
int soundtrigger_test_start_recognition(void);
