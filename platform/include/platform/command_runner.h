// The one way product code runs a shell command, sends a signal to another
// process, loads or unloads a kernel module, mounts or unmounts.
// On the host nothing is executed: each call is recorded in the journal and
// answers a scripted result. On the phone they are the plain calls.
#pragma once

#include <stddef.h>
#include <sys/types.h>

// In place of system(): returns a wait status as system() does (exit code in
// bits 8..15). On the host the result comes, in order, from the handler a test
// installed, from "<root>/host/command-results", or is 0. A command of the
// form `echo VALUE > /node` (or `>>`) whose node's folder exists under the
// root is also carried out as that write, so sysfs-like files change as on
// the phone; such a write that fails answers exit code 1.
int phone_system(const char* command);

// In place of popen(command, "r") + read all + pclose: runs (records) the
// command, copies its scripted output into `out` (always terminated, cut to
// outlen - 1) and returns the wait status, or -1 when `out` is unusable.
int phone_popen_read(const char* command, char* out, size_t outlen);

// A test's script of command results: return the wait status and write any
// output into `out` (outlen bytes, may be 0). Returning -2 means "no answer
// here", so the results file and then the default are used.
typedef int (*phone_command_handler)(const char* command, char* out,
                                     size_t outlen);
void phone_command_set_handler(phone_command_handler handler);

// Recorded in place of kill(pid, sig); returns 0.
int phone_kill(pid_t pid, int sig);
// Recorded in place of loading the module file `path` with `params`. Returns
// 0, or -1 with errno when "<root>/host/module-results" scripts a refusal
// (a line "load<TAB>PATH<TAB>ERRNO").
int phone_load_module(const char* path, const char* params);
// Recorded in place of delete_module(name, flags). Returns 0, or -1 with
// errno when "<root>/host/module-results" scripts a failure (a line
// "unload<TAB>NAME<TAB>ERRNO[<TAB>TIMES]": only the first TIMES calls of the
// process fail when TIMES is given).
int phone_unload_module(const char* name, unsigned flags);
// Recorded in place of mount(2); returns 0.
int phone_mount(const char* source, const char* target, const char* fstype,
                unsigned long flags, const char* data);
// Recorded in place of umount2(2); returns 0.
int phone_umount(const char* target, int flags);
