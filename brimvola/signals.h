// SIGHUP and SIGABRT: the wake lock is released once per signal kind.
#pragma once

#define WAKE_LOCK_ID "wl_brimvola"

// The handler. It does only what a signal handler may: the release id is
// written to the already open release file with write(2), and a ready-made
// line goes to standard error; signal_report_pending logs it properly.
void signalProcess(int sig);

// Installs signalProcess for SIGHUP and SIGABRT (empty mask, reset to the
// default and not deferred, so it runs once per kind). 0 or -1.
int signal_install(void);

// Logs a signal the handler took since the last call ("On signal: %d").
void signal_report_pending(void);
