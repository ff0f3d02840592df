// The key queue: order, capacity, time-outs, worker verdict keys, the
// headset key, and waits observed without sleeping.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "common/key_queue.h"
#include "platform/wait_time.h"

namespace {

using namespace std::chrono_literals;

// Records the sequence numbers the queue reports when a wait starts.
struct wait_watch {
  std::mutex mutex;
  std::condition_variable cv;
  unsigned long seq = 0;
} watch;

void on_wait(unsigned long seq) {
  std::lock_guard<std::mutex> lock(watch.mutex);
  watch.seq = seq;
  watch.cv.notify_all();
}

// True once ui_wait_key has started its wait number `seq` (within 5 s).
bool wait_started(unsigned long seq) {
  std::unique_lock<std::mutex> lock(watch.mutex);
  return watch.cv.wait_for(lock, 5s, [&] { return watch.seq >= seq; });
}

class KeyQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    key_queue_reset();
    ui_set_key_wait_observer(on_wait);
  }
  void TearDown() override {
    ui_set_key_wait_observer(nullptr);
    phone_time_set_scale(0);
    key_queue_reset();
  }
};

TEST_F(KeyQueue, KeysComeOutOldestFirst) {
  for (int code : {114, 115, 2, 116}) key_queue_push(code);
  for (int code : {114, 115, 2, 116}) EXPECT_EQ(ui_wait_key(), code);
}

TEST_F(KeyQueue, The257thKeyIsDropped) {
  for (int i = 0; i < KEY_QUEUE_MAX; i++) key_queue_push(1000 + i);
  key_queue_push(7);
  ui_push_result(1);
  EXPECT_EQ(key_queue.count, KEY_QUEUE_MAX);
  for (int i = 0; i < KEY_QUEUE_MAX; i++) ASSERT_EQ(ui_wait_key(), 1000 + i);
  EXPECT_EQ(key_queue.count, 0);
}

TEST_F(KeyQueue, PushResultMapsVerdictsToKeys) {
  struct push_case {
    int r;
    int key;  // 0: nothing queued
  };
  const push_case cases[] = {{0, 158}, {1, 114}, {2, 116}, {3, 0},
                             {-1, 0},  {4, 0},   {255, 0}};
  for (const push_case& c : cases) {
    ui_clear_key_queue();
    ui_push_result(c.r);
    EXPECT_EQ(key_queue.count, c.key ? 1 : 0) << c.r;
    if (c.key) {
      EXPECT_EQ(ui_wait_key(), c.key) << c.r;
    }
  }
}

TEST_F(KeyQueue, WorkerKeysAfterTheTestEndedAreDropped) {
  ui_test_end();
  ui_push_result(1);
  key_queue_push(115);  // the operator's keys still count
  EXPECT_EQ(key_queue.count, 1);
  EXPECT_EQ(ui_wait_key(), 115);
  ui_test_begin();
  ui_push_result(2);
  EXPECT_EQ(ui_wait_key(), 116);
}

TEST_F(KeyQueue, ResetEmptiesTheQueueAndReopensWorkerKeys) {
  key_queue_push(114);
  key_queue.headset_mode = 1;
  key_queue.headset_event = 1;
  ui_test_end();
  unsigned long waits = ui_key_wait_count();
  key_queue_reset();
  EXPECT_EQ(key_queue.count, 0);
  EXPECT_EQ(key_queue.headset_mode.load(), 0);
  EXPECT_EQ(key_queue.headset_event.load(), 0);
  EXPECT_EQ(ui_key_wait_count(), waits);
  ui_push_result(1);
  EXPECT_EQ(ui_wait_key(), 114);
}

TEST_F(KeyQueue, ASliceWithoutKeysTimesOut) {
  phone_time_set_scale(0.0005);  // a 20 s slice becomes 10 ms
  auto waiter = std::async(std::launch::async, [] { return ui_wait_key(); });
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiter.get(), KEY_WAIT_TIMEOUT);
}

TEST_F(KeyQueue, AKeyWakesAWaitingReader) {
  phone_time_set_scale(
      1);  // a real 20 s slice: only the key can end it in time
  unsigned long before = ui_key_wait_count();
  auto waiter = std::async(std::launch::async, [] { return ui_wait_key(); });
  ASSERT_TRUE(wait_started(before + 1));
  key_queue_push(115);
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiter.get(), 115);

  // A worker's verdict wakes it the same way.
  auto second = std::async(std::launch::async, [] { return ui_wait_key(); });
  ASSERT_TRUE(wait_started(before + 2));
  ui_push_result(2);
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(second.get(), 116);
}

timespec monotonic_in(std::chrono::milliseconds ms) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  key_queue_add_ms(&t, (long)ms.count());
  return t;
}

TEST_F(KeyQueue, WaitUntilADeadline) {
  int err = -7;
  timespec past = monotonic_in(0ms);
  EXPECT_EQ(key_queue_wait_until(&past, &err), -1);
  EXPECT_EQ(err, ETIMEDOUT);
  key_queue_push(114);
  key_queue_push(116);
  EXPECT_EQ(key_queue_wait_until(&past, &err), 114);  // queued keys first
  EXPECT_EQ(err, 0);
  EXPECT_EQ(key_queue_take(), 116);
  EXPECT_EQ(key_queue_take(), -1);

  // A key pushed while the wait runs ends it long before its deadline.
  unsigned long before = ui_key_wait_count();
  auto waiter = std::async(std::launch::async, [] {
    timespec far = monotonic_in(60s);
    return key_queue_wait_until(&far, nullptr);
  });
  ASSERT_TRUE(wait_started(before + 1));
  key_queue_push(115);
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiter.get(), 115);
}

TEST_F(KeyQueue, ClearEmptiesTheQueue) {
  key_queue_push(1);
  key_queue_push(2);
  ui_clear_key_queue();
  EXPECT_EQ(key_queue.count, 0);
  key_queue_push(3);
  EXPECT_EQ(ui_wait_key(), 3);
}

TEST_F(KeyQueue, HeadsetKey) {
  // Before any headset wait the key is queued like any other.
  key_queue_push(KEY_CODE_MEDIA);
  EXPECT_EQ(ui_wait_key(), KEY_CODE_MEDIA);

  // During a wait it is taken by the wait, not queued.
  auto waiter =
      std::async(std::launch::async, [] { return wait_headset_key(); });
  auto until = std::chrono::steady_clock::now() + 5s;
  while (key_queue.headset_mode.load() == 0 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  key_queue_push(KEY_CODE_MEDIA);
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  int got = waiter.get();
  EXPECT_EQ(key_queue.count, 0);
  // The wait polls for about a second; on a loaded machine it may have
  // ended before the key came, and then the key only set the event flag.
  if (got == 1) {
    EXPECT_EQ(key_queue.headset_mode.load(), 0);
  } else {
    EXPECT_EQ(key_queue.headset_event.load(), 1);
  }
}

TEST_F(KeyQueue, HeadsetKeyAfterATimedOutWait) {
  EXPECT_EQ(wait_headset_key(), 0);
  EXPECT_EQ(key_queue.headset_mode.load(), 1);
  key_queue_push(KEY_CODE_MEDIA);
  EXPECT_EQ(key_queue.count, 0);
  EXPECT_EQ(key_queue.headset_event.load(), 1);
  EXPECT_EQ(wait_headset_key(), 1);
  EXPECT_EQ(key_queue.headset_mode.load(), 0);
  EXPECT_EQ(key_queue.headset_event.load(), 0);
  key_queue_push(KEY_CODE_MEDIA);
  EXPECT_EQ(ui_wait_key(), KEY_CODE_MEDIA);
}

}  // namespace
