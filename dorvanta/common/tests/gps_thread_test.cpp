/*
 * Starts a thread through create_thread_callback, joins it, and compares the thread id its start
 * routine recorded with the returned id and the caller's.
 */
#include "common/gps_thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Started {
  std::atomic<int> runs{0};
  // Not atomic: it is read only after pthread_join, which orders the write before the reads.
  pthread_t thread{};
};

void record_start(void* arg) {
  Started* s = static_cast<Started*>(arg);
  s->thread = pthread_self();
  s->runs++;
}

TEST(CreateThreadCallback, RunsTheStartOnANewJoinableThread) {
  Started s;
  pthread_t t = create_thread_callback("gps_worker", record_start, &s);
  ASSERT_NE(t, (pthread_t)0);
  ASSERT_EQ(pthread_join(t, nullptr), 0);  // joinable: the module owns it
  EXPECT_EQ(s.runs.load(), 1);
  EXPECT_TRUE(pthread_equal(s.thread, t));
  EXPECT_FALSE(pthread_equal(s.thread, pthread_self()));

  EXPECT_EQ(create_thread_callback(nullptr, nullptr, &s), (pthread_t)0);
}

}  // namespace
