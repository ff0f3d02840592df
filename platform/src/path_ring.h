// A per-thread ring of result buffers for functions that hand out a string
// the caller uses at once (phone_path, phone_socket_name).
#pragma once

#include <limits.h>

enum { PATH_RING_SLOTS = 8, PATH_RING_SIZE = PATH_MAX };

// The next buffer of this thread's ring (PATH_RING_SIZE bytes).
char* path_ring_next(void);
