// The scoped deadline: it calls its function once when the time is up, and
// never after it was cancelled.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/wait_time.h"
#include "test_deadline.h"

namespace {

struct expiry {
  std::mutex mutex;
  std::condition_variable cv;
  int calls = 0;
};

void on_expire(void* arg) {
  expiry* e = static_cast<expiry*>(arg);
  std::lock_guard<std::mutex> lock(e->mutex);
  e->calls++;
  e->cv.notify_all();
}

TEST(TestDeadline, ExpiresOnceUnlessCancelledFirst) {
  phone_time_set_scale(0.01);
  expiry fired;
  test_deadline d;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(test_deadline_start(&d, 5000, on_expire, &fired), 0);
  {
    std::unique_lock<std::mutex> lock(fired.mutex);
    ASSERT_TRUE(fired.cv.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return fired.calls > 0; }));
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(phone_wait_ms(5000)));
  test_deadline_cancel(&d);
  EXPECT_EQ(fired.calls, 1);

  // Cancelled long before its time: the join returns at once and the
  // function never runs.
  phone_time_set_scale(1);
  expiry never;
  ASSERT_EQ(test_deadline_start(&d, 600000, on_expire, &never), 0);
  test_deadline_cancel(&d);
  EXPECT_EQ(never.calls, 0);
  test_deadline_cancel(&d);  // harmless twice
  phone_time_set_scale(0);
}

}  // namespace
