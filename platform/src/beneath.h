// Resolving paths beneath the phone root: openat2 with RESOLVE_BENEATH from a
// descriptor of the root, or, where the kernel lacks openat2, a walk that
// opens one component at a time and follows links itself. Either way a path
// whose resolution leaves the root (an absolute link, a relative link or a
// ".." that climbs above it) fails with EXDEV.
#pragma once

#include <stddef.h>
#include <sys/types.h>

// `path` (a phone path, a host path under the root, or a path relative to
// the root) as a path relative to the root ("." for the root itself).
// Returns 0, or -1 with errno (ENOENT before a root is set).
int beneath_relative(const char* path, char* out, size_t outlen);

// open(2) of `path` resolved beneath the root; O_CLOEXEC is added.
int beneath_open(const char* path, int flags, mode_t mode);

// The folder that holds the last component of `path`, resolved beneath the
// root and opened with `dir_flags` (O_PATH or O_RDONLY, O_DIRECTORY is
// added), and that component's name in `name`. With `follow`, a last
// component that is a link is followed first (it must stay beneath the root
// too), so the folder and name are those of the link's target.
int beneath_parent(const char* path, int follow, int dir_flags, char* name,
                   size_t namelen);
