// Runs a program as a child process (posix_spawn, no shell) with bytes on
// its standard input, collects its output, and kills it when it overruns a
// deadline, so a test never hangs on a stuck child.
#ifndef PARLON_API_TESTS_CONFORMANCE_CHILD_PROCESS_H_
#define PARLON_API_TESTS_CONFORMANCE_CHILD_PROCESS_H_

#include <string>
#include <vector>

namespace conformance {

struct ChildResult {
  bool started = false;    // posix_spawn succeeded
  bool timed_out = false;  // killed by the watchdog
  int exit_code = -1;      // exit status when it exited normally, else -1
  std::string out;         // everything written to standard output
  std::string err;         // everything written to standard error
  std::string error;       // why it did not start or could not be waited on
};

// Runs argv[0] (an absolute path) with `argv`, writes `input` to its
// standard input and closes it, and waits at most `timeout_ms` for it to
// finish; on timeout the child is killed and reaped.
ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::string& input, int timeout_ms);

}  // namespace conformance

#endif  // PARLON_API_TESTS_CONFORMANCE_CHILD_PROCESS_H_
