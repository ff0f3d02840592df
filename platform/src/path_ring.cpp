/*
 * Hands out thread-local buffers in rotation; a thread's ninth call reuses its first.
 */
#include "path_ring.h"

char* path_ring_next(void) {
  static thread_local char slots[PATH_RING_SLOTS][PATH_RING_SIZE];
  static thread_local unsigned next;
  char* slot = slots[next];
  next = (next + 1) % PATH_RING_SLOTS;
  return slot;
}
