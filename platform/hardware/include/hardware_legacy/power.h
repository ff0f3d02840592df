// The platform's power library: kernel wake locks by name. On the host the
// name is written to the simulated phone's "/sys/power/wake_lock" and
// "/sys/power/wake_unlock" nodes, which must exist (sim/layout.d lays them
// out), as the kernel's do.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum {
  PARTIAL_WAKE_LOCK = 1,  // the CPU stays on
  FULL_WAKE_LOCK = 2,
};

// Takes the wake lock `id`; returns the bytes written, or a negative errno.
int acquire_wake_lock(int lock, const char* id);

// Releases the wake lock `id`; same results.
int release_wake_lock(const char* id);

#ifdef __cplusplus
}
#endif
