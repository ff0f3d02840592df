/* A fingerprint factory library for the simulated phone: each module call
 * answers a scripted result and is counted. */
#include <stdatomic.h>

#include "fake_factorylib.h"

/* Keeps one scripted result and one call counter per module call, indexed by the FAKE_FP_ numbers,
   in atomics so that one thread can script or count while another runs the module. Each module
   call counts itself before it answers, and finger_detect also uses its counter to tell whether
   misses are left. */
static atomic_int s_results[FAKE_FP_CALLS];
static atomic_int s_calls[FAKE_FP_CALLS];
static atomic_int s_misses = 2;

static int answer(int which) {
  atomic_fetch_add(&s_calls[which], 1);
  return atomic_load(&s_results[which]);
}

void fake_factorylib_script(int init, int spi, int interrupt, int deadpixel,
                            int misses, int detect, int exit_result) {
  const int results[FAKE_FP_CALLS] = {init,      spi,    interrupt,
                                      deadpixel, detect, exit_result};
  for (int i = 0; i < FAKE_FP_CALLS; i++) {
    atomic_store(&s_results[i], results[i]);
    atomic_store(&s_calls[i], 0);
  }
  atomic_store(&s_misses, misses);
}

int fake_factorylib_calls(int which) {
  if (which < 0 || which >= FAKE_FP_CALLS) return -1;
  return atomic_load(&s_calls[which]);
}

int factory_init(void) {
  return answer(FAKE_FP_INIT);
}

int spi_test(void) {
  return answer(FAKE_FP_SPI);
}

int interrupt_test(void) {
  return answer(FAKE_FP_INTERRUPT);
}

#ifndef FAKE_LEAVE_OUT_DEADPIXEL
int deadpixel_test(void) {
  return answer(FAKE_FP_DEADPIXEL);
}
#endif

int finger_detect(void) {
  /* The count before this call decides: with two misses, n is 0 and 1 for the -1 answers and 2 for
     the first scripted result. */
  int n = atomic_fetch_add(&s_calls[FAKE_FP_DETECT], 1);
  if (n < atomic_load(&s_misses)) return -1;
  return atomic_load(&s_results[FAKE_FP_DETECT]);
}

int factory_exit(void) {
  return answer(FAKE_FP_EXIT);
}
