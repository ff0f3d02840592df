// A simulated phone for the test items, shared by their tests: a scratch
// root with the fonts, a 720 x 1280 memory display (its flips journalled),
// a key device "/dev/input/event0" and a touch panel "/dev/input/event1"
// read by the real input thread, a configuration, and a fixture that runs
// an item on its own thread as a menu row does and drives it as an operator
// would. Long waits run 20 times faster.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <linux/input.h>

#include "devices/sim_input.h"
#include "memory_backend.h"
#include "node_writes.h"
#include "platform/node_write.h"
#include "result_store.h"
#include "scratch_root.h"
#include "test_items.h"
#include "wait_watch.h"

#define ITEM_PHONE_WIDTH 720
#define ITEM_PHONE_HEIGHT 1280
#define ITEM_PHONE_TIME_SCALE 0.05

struct item_phone {
  ScratchRoot root;
  memory_backend display;
  sim_input_device* keys = nullptr;
  sim_input_device* touch = nullptr;
};

// The process's phone, set up once before the first test.
item_phone& the_item_phone();

// A touch panel of protocol B (slots and tracking ids) or A (positions
// only), with ranges 0..720 and 0..1280 unless the test says otherwise.
std::vector<sim_input_axis> touch_axes(bool protocol_b, int max_x = 720,
                                       int max_y = 1280);

// What the next open of the touch panel answers: its name and axes (the
// input thread keeps what it read when it opened the panel).
void set_touch_panel(const char* name, const std::vector<sim_input_axis>& axes);

// Loads a configuration: every case supported (case 8's flag is
// `flash_mode`), the touch-screen name "sim-touch" unless `ts_name` is
// given, and the key lines `keys` ("key<TAB>Name<TAB>code" lines).
void use_config(const std::string& keys, int flash_mode = 1,
                const char* ts_name = "sim-touch");
extern const char* const kFourKeys;  // Power, VolumeDown, VolumeUp, Back

// The node writes recorded so far.
using node_write = node_write_record;
std::vector<node_write> node_writes(void);
// The texts written to `node`, in order.
std::vector<std::string> texts_of(const std::vector<node_write>& writes,
                                  const std::string& node);

// True once `holds` is true (checked every millisecond) within `limit`.
bool eventually(const std::function<bool()>& holds,
                std::chrono::seconds limit = std::chrono::seconds(20));

// The result byte of case `id` in the whole-phone array.
int phone_verdict(int id);

class ItemTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `item` on its own thread between ui_test_begin and ui_test_end.
  std::future<int> start(test_start_fn item);
  // The item's result; a watchdog ends it with keys and fails the test when
  // it does not end in time.
  int finish(std::future<int>& item,
             std::chrono::seconds limit = std::chrono::seconds(30));
  // True once the item began a new wait for a key since the last call (or
  // its start).
  bool await_key_wait(void);
  // A key pressed and released on the key device.
  void press(int code);
  // True once the touch panel has `readers` open connections (the input
  // thread's and a worker's).
  bool await_touch_readers(int readers = 2);
  // True once `count` flips in all were presented.
  bool await_flips(size_t count);
  size_t flips(void);
  // The presented frame's pixel as 0xRRGGBB.
  uint32_t shown(int x, int y);

  item_phone& phone = the_item_phone();
  WaitWatch watch;
  unsigned long seen_waits = 0;
};
