// Key input of the auto-test server: events to keys, the waits with
// deadlines, the keypad waits, the verdict keys of both waiting styles and
// the verdict store that command 3 reads back.
#include <string.h>

#include <gtest/gtest.h>

#include <devices/sim_input.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/key_queue.h"
#include "handlers.h"
#include "key_input.h"
#include "log_sink.h"
#include "platform/wait_time.h"
#include "scratch_root.h"
#include "verdicts.h"
#include "wait_watch.h"

namespace {

using namespace std::chrono_literals;

// Pushes each key once the next key wait has started.
std::future<void> press_when_waiting(WaitWatch* watch, std::vector<int> keys) {
  // The count is taken on the caller's thread, before the task starts. The caller's next wait is
  // then from + 1 even if it begins before the task runs; a count taken inside the task could
  // already include it.
  unsigned long from = watch->now();
  return std::async(std::launch::async, [watch, keys, from] {
    unsigned long seq = from;
    // The n-th key is tied to wait from + n, so {100, 158, 115} needs three separate waits. When
    // until() gives up, the remaining keys are not pushed.
    for (int key : keys) {
      if (!watch->until(++seq)) return;
      key_queue_push(key);
    }
  });
}

// A negative result from ui_read_key() means the queue is empty. Draining also serves as cleanup,
// since no key stays behind.
std::vector<int> drain_queue() {
  std::vector<int> keys;
  for (int k; (k = ui_read_key()) >= 0;) keys.push_back(k);
  return keys;
}

struct input_event event(int type, int code, int value) {
  struct input_event ev;
  // Zeroing covers the fields this helper does not set, such as the time stamp.
  memset(&ev, 0, sizeof ev);
  ev.type = (unsigned short)type;
  ev.code = (unsigned short)code;
  ev.value = value;
  return ev;
}

// Queue, key states and verdict store live outside the fixture and outlast a test, so they are
// reset around it. The time scale is put back too, because several tests shorten it.
class KeyInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_clear_key_queue();
    key_input_reset();
    skd_reset();
  }
  void TearDown() override {
    phone_time_set_scale(0);
    ui_clear_key_queue();
    key_input_reset();
  }
  ScratchRoot root_;
  WaitWatch watch_;
};

// The trackball cases pin down the threshold. 2 + 2 = 4 gives one down key (108) and the sum
// returns to 0, so the following 3 gives nothing; the EV_SYN between does not disturb the sum. A
// key release queues no key but still clears the sum, so 3, release, 3 never reaches 4.
TEST_F(KeyInput, EventsBecomeKeys) {
  struct Step {
    int type, code, value;
  };
  struct Case {
    const char* what;
    std::vector<Step> events;
    std::vector<int> keys;
  } cases[] = {
      {"press, repeat, release",
       {{EV_KEY, 114, 1}, {EV_KEY, 114, 2}, {EV_KEY, 114, 0}},
       {114, 114}},
      {"codes of 768 and up, touches",
       {{EV_KEY, 768, 1}, {EV_KEY, 330, 1}},
       {}},
      {"trackball +2 +2: one down, the sum restarts",
       {{EV_REL, REL_Y, 2},
        {EV_SYN, 0, 0},
        {EV_REL, REL_Y, 2},
        {EV_REL, REL_Y, 3}},
       {108}},
      {"trackball -4: up", {{EV_REL, REL_Y, -4}}, {103}},
      {"sideways motion is ignored", {{EV_REL, REL_X, 9}}, {}},
      {"a key between motions restarts the sum",
       {{EV_REL, REL_Y, 3}, {EV_KEY, 115, 0}, {EV_REL, REL_Y, 3}},
       {}},
      {"a touch position restarts it too",
       {{EV_REL, REL_Y, 3}, {EV_ABS, ABS_MT_POSITION_X, 7}, {EV_REL, REL_Y, 3}},
       {}},
  };
  for (const Case& c : cases) {
    // The "+2 +2" case ends with a sum of 3. Without this reset the next case's -4 would only
    // bring it to -1 and no up key would come.
    key_input_reset();
    for (const Step& s : c.events) {
      struct input_event ev = event(s.type, s.code, s.value);
      input_process_event(&ev);
    }
    EXPECT_EQ(drain_queue(), c.keys) << c.what;
  }
  struct input_event press = event(EV_KEY, 116, 1);
  input_process_event(&press);
  EXPECT_EQ(input_key_state(116), 1);
  struct input_event release = event(EV_KEY, 116, 0);
  input_process_event(&release);
  EXPECT_EQ(input_key_state(116), 0);
  // The press of 116 was queued as well as recorded in the key state, so it is taken out again.
  drain_queue();
}

TEST_F(KeyInput, TheQueueHoldsAtMost256Keys) {
  struct input_event ev = event(EV_KEY, 115, 1);
  // Presses without a release between them are queued one by one; the 257th finds the queue full
  // and is dropped.
  for (int i = 0; i < 257; i++) input_process_event(&ev);
  EXPECT_EQ(drain_queue().size(), 256u);
}

TEST_F(KeyInput, TheInputThreadReadsTheKeypad) {
  root_.mkdirs("/dev/input");
  sim_input_device* keys = sim_input_create(0, "sim-keypad", nullptr, 0);
  ASSERT_NE(keys, nullptr);
  ASSERT_EQ(key_init(), 0);
  // Waits up to 1000 x 5 ms = 5 s for the input thread to open the device, so that the key is sent
  // to a device being read. The assertion after the loop tells a reader from a timeout.
  for (int i = 0; i < 1000 && sim_input_readers(keys) < 1; i++)
    std::this_thread::sleep_for(5ms);
  ASSERT_GE(sim_input_readers(keys), 1);
  sim_input_key(keys, 116, 1);
  sim_input_key(keys, 116, 0);
  EXPECT_EQ(ui_wait_key_simp(), 116);
  sim_input_hangup(keys);  // the thread drops the device and waits on
  sim_input_destroy(keys);
}

TEST_F(KeyInput, WaitsEndAtTheirDeadline) {
  phone_time_set_scale(0.001);  // 10 s become 10 ms
  LogSink log;
  EXPECT_EQ(ui_wait_key_simp(), -1);
  // 110 is ETIMEDOUT on Linux, the result of a timed wait that ran out.
  EXPECT_TRUE(log.has("[ui_wait_key]: key=-1,ret=110"));
  // Keys already queued end a wait at once, oldest first, and one wait takes one key: 114 is still
  // there for ui_read_key().
  key_queue_push(115);
  key_queue_push(114);
  EXPECT_EQ(ui_wait_key_simp(), 115);
  EXPECT_EQ(ui_read_key(), 114);
  EXPECT_EQ(ui_read_key(), -1);
}

TEST_F(KeyInput, KeypadWaitsNeedTheKeypadOpen) {
  struct kpd_info_t info;
  key_queue_push(114);
  EXPECT_EQ(inputKPDWaitKeyPress(&info, 5), -1);  // closed: at once
  // info starts uninitialised, so this shows that a refused wait still writes the key field.
  EXPECT_EQ(info.key, -1);
  // The refused wait left 114 in the queue. If opening did not empty it, the next call would
  // return 114 instead of -1.
  EXPECT_EQ(inputOpen(), 1);  // empties the queue
  EXPECT_EQ(inputKPDGetKeyInfo(&info), -1);
  key_queue_push(115);
  EXPECT_EQ(inputKPDGetKeyInfo(&info), 115);
  EXPECT_EQ(info.row, 0xFFFF);
  EXPECT_EQ(info.col, 0xFFFF);
  EXPECT_EQ(info.gio, 0);
  LogSink log;
  EXPECT_EQ(inputKPDGetKeyInfo(nullptr), -1);
  EXPECT_TRUE(log.has("Asserted"));
  auto presser = press_when_waiting(&watch_, {116});
  EXPECT_EQ(inputKPDWaitKeyPress(&info, 60), 116);
  presser.wait();
  EXPECT_EQ(inputClose(), 1);
  EXPECT_FALSE(input_is_open());
}

TEST_F(KeyInput, UntilDecidedIgnoresOtherKeys) {
  // 100 and 158 decide nothing, so the first row takes three waits before 115 ends it. In the rows
  // expecting retry and fail, counting the early 114 would give a pass instead.
  for (auto keys : std::vector<std::pair<std::vector<int>, int>>{
           {{100, 158, 115}, VERDICT_RETRY},
           {{114}, VERDICT_PASS},
           {{103, 116}, VERDICT_FAIL}}) {
    key_queue_push(114);  // pressed before the test: never counts
    auto presser = press_when_waiting(&watch_, keys.first);
    EXPECT_EQ(verdict_wait_until_decided("testLcd kpdinfo.key read fail"),
              keys.second);
    presser.wait();
    EXPECT_FALSE(input_is_open());
  }
}

TEST_F(KeyInput, UntilDecidedWaitsAgainAfterAnEmptyWait) {
  phone_time_set_scale(0.000002);  // 5000 s become 10 ms
  LogSink log;
  unsigned long from = watch_.now();
  auto presser = std::async(std::launch::async, [this, from] {
    // The key comes once the third wait has begun, so two waits have already run out and logged
    // their message. The count below is a minimum, because the third may also run out before the
    // push on a slow machine.
    if (watch_.until(from + 3)) key_queue_push(114);
  });
  EXPECT_EQ(verdict_wait_until_decided("testLcd kpdinfo.key read fail"),
            VERDICT_PASS);
  presser.wait();
  EXPECT_GE(log.count("testLcd kpdinfo.key read fail"), 2);
}

TEST_F(KeyInput, OneWaitTakesOneKeyOrRetries) {
  struct Case {
    std::vector<int> keys;
    int verdict;
  } cases[] = {
      {{114}, VERDICT_PASS},
      {{116}, VERDICT_FAIL},
      {{115}, VERDICT_RETRY},
      {{158}, VERDICT_RETRY},
  };
  // Unlike the until-decided style, a key without a meaning of its own, such as 158, ends this
  // wait with a retry.
  for (const Case& c : cases) {
    auto presser = press_when_waiting(&watch_, c.keys);
    EXPECT_EQ(verdict_wait_once(), c.verdict) << c.keys[0];
    presser.wait();
  }
  // A key pressed before the wait is thrown away: the full wait, then retry.
  phone_time_set_scale(0.001);
  key_queue_push(114);
  EXPECT_EQ(verdict_wait_once(), VERDICT_RETRY);
}

int command3(int code, unsigned char* rsp) {
  unsigned char req[2040] = {(unsigned char)code};
  // The 0xee filling makes a reply byte that the command did not write stand out. The caller's
  // buffer must hold 2048 bytes.
  memset(rsp, 0xee, 2048);
  return skd_test_result(req, 1, rsp, 2048);
}

TEST_F(KeyInput, CommandThreeReadsTheVerdictStore) {
  struct Case {
    int code, value;
  } cases[] = {{5, 2},  {6, 2},  {7, 2},  {8, 2},  {9, 2},
               {11, 1}, {28, 1}, {32, 1}, {33, 1}, {34, 1},
               {35, 1}, {36, 1}, {21, 2}, {0, 2},  {99, 2}};
  unsigned char rsp[2048];
  // After a reset the answer depends on the code: 2 for some, 1 for others. Codes without a stored
  // verdict, such as 99, also get a one-byte answer of 2.
  for (const Case& c : cases) {
    EXPECT_EQ(command3(c.code, rsp), 1) << c.code;
    EXPECT_EQ(rsp[0], c.value) << c.code;
  }
  skd.skd_lcd = VERDICT_PASS;
  skd.skd_tp_r = VERDICT_PASS;
  EXPECT_EQ(command3(5, rsp), 1);
  EXPECT_EQ(rsp[0], 0);
  EXPECT_EQ(command3(11, rsp), 1);
  EXPECT_EQ(rsp[0], 0);
}

TEST_F(KeyInput, CommandThreeGivesTheFmStation) {
  unsigned char rsp[2048];
  skd.skd_fm_status_r = 0;
  skd.fm_freq = 980;  // 98.0 MHz
  skd.fm_strength = 80;
  // The seven bytes are the status 0, the frequency in two bytes (980 = 0x03d4) and the strength
  // in four (80 = 0x50), high byte first. Without a station the reply shrinks to the status byte.
  ASSERT_EQ(command3(21, rsp), 7);
  EXPECT_EQ(std::string((char*)rsp, 7),
            std::string("\x00\x03\xd4\x00\x00\x00\x50", 7));
  skd.skd_fm_status_r = 1;  // no station found
  ASSERT_EQ(command3(21, rsp), 1);
  EXPECT_EQ(rsp[0], 1);
}

}  // namespace
