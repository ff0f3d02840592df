/*
 * Splits the handling of a signal in two. The handler releases the wake lock, writes one line to
 * standard error and leaves the signal number in a flag. Ordinary code later turns that flag into
 * log lines and clears it; 0 in the flag means that no signal is waiting.
 */
#include "signals.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "wake_lock.h"

#define BRIM_LOG_TAG BRIM_TAG_LINK
#include "brim_log.h"

namespace {

volatile sig_atomic_t s_pending_signal;

// "On signal: N\n" into `out`, without anything a handler may not call.
size_t signal_line(int sig, char* out) {
  static const char kText[] = "On signal: ";
  size_t n = sizeof kText - 1;
  memcpy(out, kText, n);
  char digits[12];
  int d = 0;
  // A negative number prints as 0. Digits are stored lowest first, 15 as '5' and '1', and then
  // copied backwards.
  unsigned v = sig < 0 ? 0u : (unsigned)sig;
  do {
    digits[d++] = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (d > 0) out[n++] = digits[--d];
  out[n++] = '\n';
  return n;
}

}  // namespace

void signalProcess(int sig) {
  s_pending_signal = sig;
  release_wake_lock_from_signal(WAKE_LOCK_ID);
  char line[32];
  size_t n = signal_line(sig, line);
  if (write(STDERR_FILENO, line, n) < 0) {
  }
}

int signal_install(void) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = signalProcess;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  if (sigaction(SIGHUP, &sa, NULL) != 0 || sigaction(SIGABRT, &sa, NULL) != 0)
    return -1;
  return 0;
}

void signal_report_pending(void) {
  int sig = s_pending_signal;
  if (sig == 0) return;
  s_pending_signal = 0;
  brim_log(ANDROID_LOG_ERROR, BRIM_LOG_TAG, "W ", "%s(): On signal: %d",
           "signalProcess", sig);
  BLOGD("wake lock '%s' released", WAKE_LOCK_ID);
}
