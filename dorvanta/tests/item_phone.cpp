/*
 * Builds one simulated phone for the whole process and lets tests drive it from outside, as a user
 * would. The environment makes the display, the two input devices and the configuration, then
 * starts the input thread that stays with them. Each test first puts the shared state back, then
 * runs an item on a second thread. The test thread waits for a key wait, a flip or a touch reader,
 * sends input, and collects the item's result through its future.
 */
#include "item_phone.h"

#include <pthread.h>

#include <thread>

#include "common/events.h"
#include "common/graphics.h"
#include "common/graphics_testing.h"
#include "common/key_queue.h"
#include "common/ui_geometry.h"
#include "config_file.h"
#include "platform/node_write.h"
#include "platform/wait_time.h"
#include "result_store.h"
#include "ui_fixture.h"
#include "ui_init.h"

using namespace std::chrono_literals;

// The order of these lines matters to the key tests, which expect Power on text row 4 and Back on
// row 7.
const char* const kFourKeys =
    "key\tPower\t116\nkey\tVolumeDown\t114\nkey\tVolumeUp\t115\n"
    "key\tBack\t158\n";

namespace {

item_phone* phone_instance;

void start_input_thread(void) {
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Detached, because the thread reads until the process ends and nothing joins it.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  ASSERT_EQ(pthread_create(&thread, &attr, input_thread, nullptr), 0);
  pthread_attr_destroy(&attr);
}

class ItemPhoneEnvironment : public ::testing::Environment {
 public:
  // The input thread reads for the life of the process, so the phone stays
  // until the process ends.
  void SetUp() override {
    phone_instance = new item_phone;
    item_phone& p = *phone_instance;
    link_fonts(p.root);
    ASSERT_EQ(freetype_init(), 1) << "the CJK font must load";
    gr_testing_reset();
    memory_backend_setup(&p.display, ITEM_PHONE_WIDTH, ITEM_PHONE_HEIGHT, 0, 2);
    ASSERT_EQ(gr_init_backend(&p.display.base), 0);
    ui_geometry_set(ITEM_PHONE_WIDTH, ITEM_PHONE_HEIGHT);
    freetype_setsize(ui_geo.font_size);
    p.keys = sim_input_create(0, "sim-keypad", nullptr, 0);
    std::vector<sim_input_axis> axes = touch_axes(true);
    p.touch =
        sim_input_create(1, "sim-touchscreen", axes.data(), (int)axes.size());
    ASSERT_NE(p.keys, nullptr);
    ASSERT_NE(p.touch, nullptr);
    phone_time_set_scale(ITEM_PHONE_TIME_SCALE);
    // The devices and the configuration are in place before the input thread starts, so it does
    // not meet a half-built phone.
    use_config(kFourKeys);
    ev_init();
    start_input_thread();
  }
};

// This initializer only registers the environment, which googletest then owns. The phone itself is
// made in SetUp, before the first test.
const auto* env = ::testing::AddGlobalTestEnvironment(new ItemPhoneEnvironment);

}  // namespace

// Valid only after the environment's SetUp. ItemTest binds its phone reference while the fixture
// is being constructed, so the phone must exist by then.
item_phone& the_item_phone() {
  return *phone_instance;
}

std::vector<sim_input_axis> touch_axes(bool protocol_b, int max_x, int max_y) {
  std::vector<sim_input_axis> axes;
  if (protocol_b) {
    // Slots 0 to 9 allow ten contacts at once. The slot axis is what marks a panel as protocol B,
    // so protocol A leaves out both of these axes.
    axes.push_back({ABS_MT_SLOT, 0, 9});
    axes.push_back({ABS_MT_TRACKING_ID, 0, 65535});
  }
  axes.push_back({ABS_MT_POSITION_X, 0, max_x});
  axes.push_back({ABS_MT_POSITION_Y, 0, max_y});
  return axes;
}

void set_touch_panel(const char* name,
                     const std::vector<sim_input_axis>& axes) {
  std::string conf = std::string("name=") + name + "\n";
  for (const sim_input_axis& a : axes)
    conf += "axis code=" + std::to_string(a.code) +
            " min=" + std::to_string(a.minimum) +
            " max=" + std::to_string(a.maximum) + "\n";
  the_item_phone().root.write("/host/devices/input-event1.conf", conf);
}

void use_config(const std::string& keys, int flash_mode, const char* ts_name) {
  std::string text;
  // One line for each of the 64 case ids. With flash_mode 0, case 7 gets flag 1 and case 8 gets
  // flag 0.
  for (int id = 0; id < 64; id++)
    text += std::to_string(id) + "\t" +
            std::to_string(id == 8 ? flash_mode : 1) + "\t\n";
  text += std::string("sensor\tTs\t") + ts_name + "\n";
  text += keys;
  ASSERT_EQ(parse_config_text(text.c_str(), text.size()), 0);
}

std::vector<node_write> node_writes(void) {
  return node_write_records(the_item_phone().root);
}

std::vector<std::string> texts_of(const std::vector<node_write>& writes,
                                  const std::string& node) {
  std::vector<std::string> texts;
  for (const node_write& w : writes)
    if (w.node == node) texts.push_back(w.text);
  return texts;
}

int phone_verdict(int id) {
  pthread_mutex_lock(&g_result_store.mutex);
  // A record has four bytes with the verdict last, so case 3 is read from byte 15. The lock is
  // needed because the item's thread may be storing a result.
  int r = g_result_store.phone_result[4 * id + 3];
  pthread_mutex_unlock(&g_result_store.mutex);
  return r;
}

// Restores what an earlier test may have changed on the shared phone, such as its keys, panel axes
// or recorded writes.
void ItemTest::SetUp() {
  ASSERT_NE(phone_instance, nullptr);
  phone_time_set_scale(ITEM_PHONE_TIME_SCALE);
  use_config(kFourKeys);
  set_touch_panel("sim-touchscreen", touch_axes(true));
  result_store_reset();
  pcba_phone = 0;
  unlink(phone.root.host(PHONE_NODE_WRITES).c_str());
  ui_clear_key_queue();
}

void ItemTest::TearDown() {
  ui_clear_key_queue();
}

std::future<int> ItemTest::start(test_start_fn item) {
  // Taken before the thread starts. Taken later, it could already include the item's first wait,
  // and await_key_wait would then miss it.
  seen_waits = watch.now();
  return std::async(std::launch::async, [item] {
    ui_test_begin();
    int ret = item();
    ui_test_end();
    return ret;
  });
}

// Call it once for each start, since get() empties the future. After the limit it pushes keys for
// up to about 10 s (100 rounds of 100 ms), then get() blocks until the item returns.
int ItemTest::finish(std::future<int>& item, std::chrono::seconds limit) {
  if (item.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "the item did not end within " << limit.count() << " s";
    // Every item ends on one of these keys.
    for (int i = 0;
         i < 100 && item.wait_for(100ms) != std::future_status::ready; i++) {
      key_queue_push(KEY_CODE_POWER);
      key_queue_push(KEY_CODE_VOLUMEUP);
    }
  }
  return item.get();
}

bool ItemTest::await_key_wait(void) {
  bool ok = watch.until(seen_waits + 1, 20s);
  // Catches up with all waits so far. If 4 were seen and 6 have begun, this call succeeds at once
  // and the next one needs a seventh.
  seen_waits = watch.now();
  return ok;
}

// Goes through the simulated device, so the input thread handles it like a real key. The watchdog
// in finish pushes into the queue directly.
void ItemTest::press(int code) {
  sim_input_key(phone.keys, code, 1);
  sim_input_key(phone.keys, code, 0);
}

bool eventually(const std::function<bool()>& holds,
                std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    // The condition is tested before the clock, so it is checked at least once even with a limit
    // of zero.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

bool ItemTest::await_touch_readers(int readers) {
  // A harmless event, which also drops the connections of readers that left.
  return eventually([&] {
    return sim_input_event(phone.touch, EV_MSC, MSC_SCAN, 0) >= readers;
  });
}

// The count runs from the display's setup, not from the test's start, so add the new flips
// expected to an earlier flips() value.
bool ItemTest::await_flips(size_t count) {
  return memory_backend_wait_flips(&phone.display, count, 20s);
}

size_t ItemTest::flips(void) {
  return memory_backend_first_pixels(&phone.display).size();
}

uint32_t ItemTest::shown(int x, int y) {
  return memory_backend_presented_rgb(&phone.display, x, y);
}
