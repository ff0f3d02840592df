/*
 * Checks the callouts record and then drives its wake alarm with real delays. An Alarm is handed
 * to set_wake_alarm as the data pointer, its cb counts the firing and notes the thread under the
 * mutex, and the test body blocks in wait_fired until the count it names is reached. Each Alarm
 * keeps a running count of its own, which tells whose callback ran and how often.
 */
#include "common/bt_callouts.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// One alarm callback's firings, as a test sees them.
struct Alarm {
  std::mutex mutex;
  std::condition_variable fired_cv;
  int fired = 0;
  pthread_t thread{};

  static void cb(void* data) {
    Alarm* a = static_cast<Alarm*>(data);
    std::lock_guard<std::mutex> lock(a->mutex);
    a->fired++;
    a->thread = pthread_self();
    a->fired_cv.notify_all();
  }
  bool wait_fired(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is checked before sleeping, so a firing that came before this call still
    // counts; false means ten seconds passed without the n-th one.
    return fired_cv.wait_for(lock, std::chrono::seconds(10),
                             [&] { return fired >= n; });
  }
  int count() {
    std::lock_guard<std::mutex> lock(mutex);
    return fired;
  }
};

TEST(BtCallouts, RecordCarriesItsOwnSizeAndTheCallouts) {
  EXPECT_EQ(callouts.size, sizeof(bt_os_callouts_t));
  ASSERT_NE(callouts.set_wake_alarm, nullptr);
  EXPECT_EQ(callouts.acquire_wake_lock("bt"), 0);
  EXPECT_EQ(callouts.release_wake_lock("bt"), 0);
}

TEST(BtCallouts, WakeAlarmFiresTheLatestCallersCallbackOnceOnATimerThread) {
  Alarm first, second;
  auto armed_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(callouts.set_wake_alarm(30, true, Alarm::cb, &first));
  ASSERT_TRUE(first.wait_fired(1));
  EXPECT_GE(std::chrono::steady_clock::now() - armed_at,
            std::chrono::milliseconds(30));
  // wait_fired took the mutex after cb stored the thread, so this unlocked read sees that value.
  EXPECT_FALSE(pthread_equal(first.thread, pthread_self()));

  // The same timer now carries the new caller's callback and data.
  ASSERT_TRUE(callouts.set_wake_alarm(10, false, Alarm::cb, &second));
  ASSERT_TRUE(second.wait_fired(1));
  // An alarm due at once fires too.
  ASSERT_TRUE(callouts.set_wake_alarm(0, false, Alarm::cb, &second));
  ASSERT_TRUE(second.wait_fired(2));
  EXPECT_EQ(first.count(), 1);

  // Re-arming before expiry replaces the pending alarm: one firing.
  Alarm third;
  ASSERT_TRUE(callouts.set_wake_alarm(5000, false, Alarm::cb, &first));
  ASSERT_TRUE(callouts.set_wake_alarm(20, false, Alarm::cb, &third));
  ASSERT_TRUE(third.wait_fired(1));
  EXPECT_EQ(first.count(), 1);
}

}  // namespace
