// The simulated phone's root folder. On the host every absolute path the
// product opens, lists, stats, creates, removes or dlopens is mapped under the
// folder named by PHONE_ROOT, through phone_path() alone.
#pragma once

#include <stddef.h>

// Reads PHONE_ROOT, resolves it and makes it the working folder, so relative
// paths land under it as they land under "/" on the phone. Without a usable
// PHONE_ROOT it prints a clear message naming `program` and its reason and
// exits with 2. It then sets liblog's level from the property "log.tag".
// Call it first in every host main().
void phone_root_init(const char* program);

// phone_root_init, then the stricter check of the simulated phone's tools:
// the root must be one that sim/lay-out-phone.sh laid out (the marker
// host/phone-root, a regular file in a real host/ folder); any other folder
// is refused with a message and exit 2 before the tool writes anything.
void phone_root_init_laid_out(const char* program);

// Sets the root without touching the working folder or the environment (for
// tests that own a scratch folder). `dir` must be an absolute path; returns 0,
// or -1 when it is not (or is "/" itself).
int phone_root_use(const char* dir);

// The resolved root folder, without a trailing "/"; "" until one is set.
const char* phone_root(void);

// Maps a phone path under the root: "/dev/fb0" becomes "<root>/dev/fb0".
// Relative paths and paths already under the root come back unchanged, NULL
// stays NULL. The result lives in a per-thread ring of 8 buffers, so it stays
// valid for the next 7 calls on the same thread. A path too long to map gives
// "" (which no file call opens) with errno ENAMETOOLONG; before a root is
// set every absolute path gives "" with errno ENOENT, so nothing can reach
// the host's own files.
const char* phone_path(const char* path);

// The same into a caller's buffer; returns 0, or -1 with errno ENAMETOOLONG.
int phone_path_r(const char* path, char* out, size_t outlen);

// 1 when `name` is a plain file name: not empty, no "/", not "." or "..".
// Paths built from properties or other outside values accept only these.
int phone_is_plain_name(const char* name);
