// The button waits: which keys decide under which labels, pass_disabled,
// and keys fed one at a time as the wait asks for them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "common/button_wait.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "platform/wait_time.h"
#include "ui_fixture.h"

namespace {

using namespace std::chrono_literals;

std::mutex seq_mutex;
std::condition_variable seq_cv;
unsigned long seq_now;

void on_wait(unsigned long seq) {
  std::lock_guard<std::mutex> lock(seq_mutex);
  seq_now = seq;
  seq_cv.notify_all();
}

bool wait_for_seq(unsigned long seq) {
  std::unique_lock<std::mutex> lock(seq_mutex);
  return seq_cv.wait_for(lock, 5s, [&] { return seq_now >= seq; });
}

class ButtonWait : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    phone_time_set_scale(1);
    pass_disabled = 0;
    ui_set_key_wait_observer(on_wait);
  }
  void TearDown() override {
    ui_set_key_wait_observer(nullptr);
    pass_disabled = 0;
    phone_time_set_scale(0);
    UiTest::TearDown();
  }

  // Runs `wait` on a thread and hands it `keys` one by one, each when it
  // waits on an empty queue again. Returns its result, or -100 when it did
  // not decide after the last key (the watchdog then ends it with 158).
  template <typename F>
  int drive(F wait, const std::vector<int>& keys) {
    unsigned long seq = ui_key_wait_count();
    auto result = std::async(std::launch::async, wait);
    for (int key : keys) {
      if (!wait_for_seq(++seq)) break;
      key_queue_push(key);
    }
    if (result.wait_for(5s) != std::future_status::ready) {
      pass_disabled = 0;
      while (result.wait_for(100ms) != std::future_status::ready)
        key_queue_push(158);
      result.get();
      return -100;
    }
    return result.get();
  }
};

struct button_case {
  const char* what;
  const char *left, *middle, *right;
  int disabled;
  std::vector<int> keys;  // the last one decides
  int result;
};

// ui_handle_button: the labels given decide which keys count.
const button_case kButtonCases[] = {
    {"right label only: 105, 107, 115 ignored, 114 passes",
     nullptr,
     nullptr,
     "失败",
     0,
     {105, 107, 115, 110, 114},
     1},
    {"right label only: 116 fails", nullptr, nullptr, "失败", 0, {105, 116}, 2},
    {"right label only: 106 fails", nullptr, nullptr, "失败", 0, {106}, 2},
    {"no right label: 106 ignored, 116 still fails",
     "成功",
     nullptr,
     nullptr,
     0,
     {106, 116},
     2},
    {"left label: 105 passes", "成功", nullptr, "失败", 0, {105}, 1},
    {"pass disabled: 105 and 114 ignored",
     "成功",
     nullptr,
     "失败",
     1,
     {105, 114, 106},
     2},
    {"middle label: 107", "成功", "下一页", "失败", 0, {107}, 4},
    {"middle label: 115", "成功", "下一页", "失败", 0, {115}, 5},
    {"back is neutral", nullptr, nullptr, nullptr, 0, {3, 200, 158}, 0},
    {"no labels at all: 114 and 116 still decide",
     nullptr,
     nullptr,
     nullptr,
     0,
     {105, 106, 114},
     1},
};

// ui_wait_button returns the key; of the labels only a missing left one
// makes a key (105) not count, so a screen without buttons still ends on
// 115 or 106.
const button_case kWaitButtonCases[] = {
    {"right label only: 105 ignored, 107 decides",
     nullptr,
     nullptr,
     "失败",
     0,
     {105, 110, 107},
     107},
    {"right label only: 115 decides",
     nullptr,
     nullptr,
     "失败",
     0,
     {105, 115},
     115},
    {"right label only: 114 passes", nullptr, nullptr, "失败", 0, {114}, 114},
    {"right label only: 116 fails",
     nullptr,
     nullptr,
     "失败",
     0,
     {105, 116},
     116},
    {"no right label: 106 decides", "成功", nullptr, nullptr, 0, {106}, 106},
    {"left label: 105 passes", "成功", nullptr, "失败", 0, {105}, 105},
    {"pass disabled: 105 and 114 ignored",
     "成功",
     nullptr,
     "失败",
     1,
     {105, 114, 106},
     106},
    {"middle label: 107", "成功", "下一页", "失败", 0, {107}, 107},
    {"middle label: 115", "成功", "下一页", "失败", 0, {115}, 115},
    {"back is neutral", nullptr, nullptr, nullptr, 0, {3, 200, 158}, 158},
    {"no labels at all: 115 decides",
     nullptr,
     nullptr,
     nullptr,
     0,
     {105, 115},
     115},
    {"no labels at all: 106 decides",
     nullptr,
     nullptr,
     nullptr,
     0,
     {105, 106},
     106},
};

TEST_F(ButtonWait, HandleButton) {
  for (const button_case& c : kButtonCases) {
    pass_disabled = c.disabled;
    int r = drive([&] { return ui_handle_button(c.left, c.middle, c.right); },
                  c.keys);
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(pass_disabled.load(), 0) << c.what;
  }
}

TEST_F(ButtonWait, WaitButtonReturnsTheKey) {
  for (const button_case& c : kWaitButtonCases) {
    pass_disabled = c.disabled;
    int r = drive([&] { return ui_wait_button(c.left, c.middle, c.right); },
                  c.keys);
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(pass_disabled.load(), 0) << c.what;
  }
}

TEST_F(ButtonWait, EmptiesTheQueueAndShowsTheButtons) {
  key_queue_push(114);  // pressed before the test asked: not a verdict
  pass_disabled = 1;
  int r =
      drive([] { return ui_handle_button("成功", nullptr, "失败"); }, {116});
  EXPECT_EQ(r, 2);
  int bh = ui_geo.button_height;
  EXPECT_EQ(shown(2, 1280 - bh + 2), 0x21101cu)
      << "left box cleared while pass is disabled";
  EXPECT_EQ(shown(717, 1280 - bh + 2), 0xff0000u);
}

TEST_F(ButtonWait, WorkerVerdictEndsTheWait) {
  unsigned long seq = ui_key_wait_count();
  auto result = std::async(std::launch::async, [] {
    return ui_handle_button(nullptr, nullptr, "失败");
  });
  ASSERT_TRUE(wait_for_seq(seq + 1));
  ui_push_result(1);
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(result.get(), 1);
}

TEST_F(ButtonWait, TimeOutsAreIgnored) {
  phone_time_set_scale(0.0002);  // 4 ms slices
  unsigned long seq = ui_key_wait_count();
  auto result = std::async(std::launch::async, [] {
    return ui_handle_button(nullptr, nullptr, "失败");
  });
  // Several slices pass without a key; the wait goes on.
  ASSERT_TRUE(wait_for_seq(seq + 3));
  key_queue_push(116);
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(result.get(), 2);
}

}  // namespace
