// Creating files and folders with an explicit mode. The mode is set with
// fchmod after the open, so the process umask never widens or narrows it,
// and an existing file gets the mode too. Paths are phone paths, resolved
// beneath the root (platform/root_files.h): a path that leaves it fails
// with EXDEV.
#pragma once

#include <stdio.h>
#include <sys/types.h>

// open(path, flags | O_CREAT | O_CLOEXEC) then fchmod(mode). Returns the fd
// or -1 with errno. A fchmod that fails (file owned by another user) does not
// fail the open. Something other than a regular file in its place is
// refused without blocking (EISDIR, EINVAL), as phone_open_regular does.
int phone_create_file(const char* path, int flags, mode_t mode);

// fopen-like: `fmode` is "w", "a", "r+", "w+" or "a+" (with optional "b").
FILE* phone_fopen_mode(const char* path, const char* fmode, mode_t mode);

// mkdir(path) when it does not exist, then the folder's mode set to `mode`
// (never following a link). Returns 0 or -1 with errno.
int phone_mkdir_mode(const char* path, mode_t mode);
