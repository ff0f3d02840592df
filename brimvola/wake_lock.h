// The wake-lock module: the kernel's wake-lock and power-state files, with
// plain C names. The files are opened once, on first use by any of the
// three operations; the error of that open is kept and returned by every
// later call.
#pragma once

#define PARTIAL_WAKE_LOCK 1

#ifdef __cplusplus
extern "C" {
#endif

// Writes `id` to the acquire file. Only PARTIAL_WAKE_LOCK is accepted
// (another kind gives 22, EINVAL). Returns the write's result, or the kept
// open error.
int acquire_wake_lock(int lock, const char* id);

// Writes `id` to the release file; the write's result or the kept error.
int release_wake_lock(const char* id);

// Writes "on" or "mem" ("wake" or "standby" on the older files when this
// call made the first open) to the power-state file. Always 0.
int set_screen_state(int on);

// Opens the three files of `paths` (acquire, release, state) read-write;
// 0, or -1 with the module's error set to errno.
int open_file_descriptors(const char* const paths[]);

// Writes `id` to the release file with one write(2) and nothing else, for
// a signal handler; -1 when the file is not open.
int release_wake_lock_from_signal(const char* id);

// Closes the files and forgets the error (tests).
void wake_lock_reset(void);

#ifdef __cplusplus
}
#endif
