// production as the storm test runs it: the application's entry on the main
// thread, as the deliverable runs it, and a reporter thread that answers the
// test over two pipes (descriptor 3 the test's commands, 4 the answers):
//   'c'  "handles N\n": the handles the IPC layer holds now;
//   'q'  "leaks N\n": LeakSanitizer's check of the heap now (1 when it found
//        a lost block, 0 when not, -1 in a build without it), then the
//        process ends.
// A closed command pipe ends the process too.
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/phone_root.h"
#include "production_app.h"
#include "trusty/ipc_host.h"

#if defined(__SANITIZE_ADDRESS__)
#define STORM_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STORM_HAS_LSAN 1
#endif
#endif
#ifdef STORM_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const int kCommandFd = 3;
const int kAnswerFd = 4;

int leak_check(void) {
#ifdef STORM_HAS_LSAN
  return __lsan_do_recoverable_leak_check() != 0 ? 1 : 0;
#else
  return -1;
#endif
}

void* reporter(void*) {
  for (;;) {
    char c;
    ssize_t n = read(kCommandFd, &c, 1);
    if (n <= 0) _exit(3);
    if (c == 'c') dprintf(kAnswerFd, "handles %d\n", ipc::host_open_handles());
    if (c == 'q') {
      dprintf(kAnswerFd, "leaks %d\n", leak_check());
      _exit(0);
    }
  }
}

}  // namespace

int main() {
  phone_root_init("production-under-storm");
  ipc::host_init(&production_manifest.uuid, ipc::IPC_WORLD_SECURE);
  pthread_t t;
  if (pthread_create(&t, nullptr, reporter, nullptr) != 0) return 4;
  return production_main();
}
