// Writing under the phone root without ever leaving it. Every write of the
// host build (opening for writing, creating, removing, renaming, linking,
// changing a mode, binding a socket) resolves its path beneath the root
// from a descriptor of the root: a link inside the root is followed while
// it stays inside, and a path that leaves the root through an absolute
// link, a relative link or ".." fails with EXDEV. Paths are phone paths
// ("/productinfo/x"), host paths under the root, or paths relative to the
// root (the programs' working folder). Reads may use phone_path() and
// follow links out of the root (see platform/README.md).
#pragma once

#include <stddef.h>
#include <sys/types.h>

// open(2) resolved beneath the root (O_CLOEXEC added); any kind of file.
int phone_open_beneath(const char* path, int flags, mode_t mode);

// Opens a file that must be a regular file (result files, configuration,
// device stand-ins). It is opened without blocking, so a FIFO never hangs
// the caller, and checked with fstat: a folder fails with EISDIR, any other
// special file with EINVAL. The descriptor is blocking again unless `flags`
// asks for O_NONBLOCK. An open that may write (write access, O_CREAT,
// O_TRUNC, O_APPEND) resolves beneath the root; a read follows links.
int phone_open_regular(const char* path, int flags, mode_t mode);

// Opens a serial channel for reading and writing: a terminal wherever the
// path leads (the fake modem links the channels to the host's
// pseudo-terminals), anything else only beneath the root. A link out of the
// root to something that is not a terminal fails with EXDEV, before any
// byte could be written to it.
int phone_open_terminal(const char* path, int flags);

// mkdir(2), unlink(2), rename(2), symlink(2) beneath the root; none of them
// follows a last component that is a link (the link itself is the entry).
int phone_mkdir(const char* path, mode_t mode);
int phone_unlink(const char* path);
int phone_rename(const char* from, const char* to);
int phone_symlink(const char* target, const char* path);

// chmod(2) of what `path` names, links inside the root followed.
int phone_chmod(const char* path, mode_t mode);

// bind(2) of the Unix socket `fd` at `path`, through a descriptor of its
// folder (so the root's length never meets the socket address limit).
int phone_bind_unix(int fd, const char* path);

enum {
  // fsync the new file before it replaces the old one, and the folder
  // after: a crash or a kill at any point leaves the whole old contents or
  // the whole new ones.
  PHONE_REPLACE_DURABLE = 1,
  // An existing file keeps its mode; `mode` is for a new one.
  PHONE_REPLACE_KEEP_MODE = 2,
};

// Replaces the contents of the file at `path` with `len` bytes: written to a
// sibling file in the same folder ("<name>.tmp.<pid>.<tid>"), which then
// takes the name by rename, so a reader sees the old contents or the new
// ones, never a part. A last link (inside the root) is followed: its target
// gets the contents and the link stays. The new file gets `mode` and the
// owner of the file it replaces; a folder or special file in its place is
// refused (EISDIR, EINVAL). Returns 0; -1 with errno when nothing could be
// made (the folder, a special file, the sibling); -2 with errno when the new
// contents could not be written, synced or put in place (the old file stays
// as it was, the sibling is removed).
int phone_replace_file(const char* path, const void* data, size_t len,
                       mode_t mode, int flags);

// Tests: `observer` is called with the name of each step of a replacement
// ("temp-created", "temp-written", "temp-synced", "renamed",
// "folder-synced"), so a test can end the writer between any two steps.
void phone_replace_set_step_observer(void (*observer)(const char* step));

// Tests: 1 makes every resolution walk the path one component at a time,
// as on a kernel without openat2.
void phone_beneath_use_walk(int on);
