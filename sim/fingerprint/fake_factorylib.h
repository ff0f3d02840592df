/* The control calls of the fake fingerprint factory library, for tests
 * that dlopen it (look them up with dlsym on the library's handle). */
#pragma once

/* Names of the module calls, for fake_factorylib_calls. */
#define FAKE_FP_INIT 0
#define FAKE_FP_SPI 1
#define FAKE_FP_INTERRUPT 2
#define FAKE_FP_DEADPIXEL 3
#define FAKE_FP_DETECT 4
#define FAKE_FP_EXIT 5
#define FAKE_FP_CALLS 6

/* Results: init, spi, interrupt, deadpixel and exit answer their value;
 * finger_detect answers -1 `misses` times, then `detect`. Resets the
 * counters. The library starts as a good module: all 0, two misses, then
 * 0. */
typedef void (*fake_factorylib_script_fn)(int init, int spi, int interrupt,
                                          int deadpixel, int misses, int detect,
                                          int exit_result);
/* How often the call `which` ran since the last script. */
typedef int (*fake_factorylib_calls_fn)(int which);

void fake_factorylib_script(int init, int spi, int interrupt, int deadpixel,
                            int misses, int detect, int exit_result);
int fake_factorylib_calls(int which);
