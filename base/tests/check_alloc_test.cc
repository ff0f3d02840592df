// A CHECK that holds must not allocate: it sits on hot paths of the engine.
// This executable replaces the global operator new to count allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "base/logging.h"

namespace {
std::atomic<long> g_allocations{0};

// Counts on entry, so a request that fails is counted too. Relaxed order is enough because only
// the number matters.
void* CountedAlloc(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which the next line would mistake for exhausted memory.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(size_t size) {
  return CountedAlloc(size);
}
void* operator new[](size_t size) {
  return CountedAlloc(size);
}
// The nothrow form has to report failure as null, so the exception is stopped here.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// Every form of new above gets its memory from malloc, so each delete form must use free.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

// Gives the next test its meaning: without a working counter, "nothing allocated" would pass
// trivially.
TEST(CheckAllocation, CounterSeesTheFailurePath) {
  const long before = g_allocations.load();
  std::unique_ptr<std::string> text(base_logging::Check_LTImpl(5, 3, "a < b"));
  ASSERT_NE(text, nullptr);
  EXPECT_GT(g_allocations.load(), before);
}

TEST(CheckAllocation, HoldingChecksAllocateNothing) {
  int a = 3, b = 5;
  unsigned int n = 9;
  std::string s = "same";
  int* p = &a;
  // Read after the string is built, so that only the checks are measured.
  const long before = g_allocations.load();
  // The streamed operands sit in the branch not taken and are never evaluated.
  CHECK(a < b) << "explanation " << s;
  CHECK_LT(a, b);
  CHECK_LE(a, a);
  CHECK_LT(a, n);
  CHECK_LE(-1, n);
  CHECK_EQ(s, "same");
  CHECK_NE(p, nullptr);
  int* kept = CHECK_NOTNULL(p);
  // Read before the EXPECT lines, whose own allocations must not count.
  const long after = g_allocations.load();
  EXPECT_EQ(after, before);
  EXPECT_EQ(kept, p);
}

}  // namespace
