/*
 * Starts a thread nobody joins: the detached attribute makes the system reclaim its resources when
 * it ends.
 */
#include "threads.h"

#include <pthread.h>

int brim_start_detached(void* (*body)(void*), void* arg) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, body, arg);
  pthread_attr_destroy(&attr);
  return err;
}
