#include "test_worker.h"

#include <errno.h>
#include <unistd.h>

#include "common/common_log.h"
#include "common/key_queue.h"

namespace {

const int kUiPollUs = 1000;

}  // namespace

int test_worker_start(test_worker* w, void* (*body)(void*), void* arg) {
  w->key_waits_start = ui_key_wait_count();
  w->running.store(1);
  int err = pthread_create(&w->thread, nullptr, body, arg);
  if (err != 0) {
    w->running.store(0);
    w->started = 0;
    errno = err;
    LOGE_FAIL("pthread_create failed");
    return -1;
  }
  w->started = 1;
  return 0;
}

void test_worker_stop(test_worker* w) {
  w->running.store(0);
  if (!w->started) return;
  pthread_join(w->thread, nullptr);
  w->started = 0;
}

int test_await_key_wait(const std::atomic<int>& running,
                        unsigned long key_waits_start) {
  while (running.load()) {
    // The count is read under the key-queue mutex, which the main thread
    // held when it began the wait: everything it drew before is seen here.
    if (ui_key_wait_count() > key_waits_start) return 1;
    usleep(kUiPollUs);
  }
  return 0;
}

int test_worker_await_ui(test_worker* w) {
  return test_await_key_wait(w->running, w->key_waits_start);
}

void test_worker_post(test_worker* w, int verdict) {
  if (!test_worker_await_ui(w)) return;
  if (w->running.exchange(0) == 1) ui_push_result(verdict);
}
