// A test item's worker thread: started once the item has drawn its screen,
// told to stop through its running flag, joined before the verdict is
// stored.
#pragma once

#include <pthread.h>

#include <atomic>

struct test_worker {
  pthread_t thread;
  int started;                    // main thread only
  std::atomic<int> running;       // cleared by whichever side ends the test
  unsigned long key_waits_start;  // key waits begun before the start
};

// Sets the running flag and starts `body(arg)`. Returns 0, or -1 (logged;
// the flag is cleared again).
int test_worker_start(test_worker* w, void* (*body)(void*), void* arg);

// Clears the running flag and joins the thread (nothing if never started).
void test_worker_stop(test_worker* w);

// For the worker: waits until the test's main thread, after the start, has
// begun waiting for a key (its screen is drawn and its button wait has
// emptied the key queue), so the worker draws only on a settled screen and
// a verdict it posts is not emptied away. 1 then; 0 when the running flag
// was cleared first.
int test_worker_await_ui(test_worker* w);

// The same wait for a thread that keeps its own running flag: until a key
// wait begun after `key_waits_start` (ui_key_wait_count read before the
// thread started). 1 then; 0 when `running` was cleared first.
int test_await_key_wait(const std::atomic<int>& running,
                        unsigned long key_waits_start);

// For the worker, when it ends the test itself (its device failed, or the
// test succeeded): once the main thread waits for keys, clears the running
// flag and posts `verdict` with ui_push_result. Nothing is posted when the
// main thread had already ended the test, so no stale verdict key is left
// for the next screen.
void test_worker_post(test_worker* w, int verdict);
