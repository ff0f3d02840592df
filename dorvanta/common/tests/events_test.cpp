// The input event reader with simulated input devices: at most 16 devices,
// one whole event at a time with its device's descriptor, short reads and
// hang-ups that never hold up the other devices.
#include "events.h"

#include <devices/device_seam.h>
#include <devices/sim_input.h>

#include "temp_phone_root.h"

#include <string.h>
#include <future>
#include <memory>
#include <thread>

namespace {

class Events : public ::testing::Test {
 protected:
  void TearDown() override {
    ev_exit();
    for (sim_input_device* d : devices) sim_input_destroy(d);
  }
  sim_input_device* add(unsigned number) {
    char name[32];
    snprintf(name, sizeof name, "sim-input-%u", number);
    sim_input_device* d = sim_input_create(number, name, nullptr, 0);
    EXPECT_NE(nullptr, d);
    devices.push_back(d);
    return d;
  }
  static std::string name_of(int fd) {
    char name[64] = "";
    phone_dev_ioctl(fd, EVIOCGNAME(sizeof name), name);
    return name;
  }
  // Runs a blocking ev_get on a thread of its own, so a reader that hangs
  // fails the test instead of stopping it.
  static int get_blocking(input_event* ev, int watchdog_ms = 5000) {
    auto done = std::make_shared<std::promise<std::pair<int, input_event>>>();
    auto result = done->get_future();
    std::thread([done] {
      input_event e;
      int fd = ev_get(&e, 0);
      done->set_value({fd, e});
    }).detach();
    if (result.wait_for(std::chrono::milliseconds(watchdog_ms)) !=
        std::future_status::ready) {
      ADD_FAILURE() << "ev_get did not return (watchdog)";
      return -2;
    }
    auto r = result.get();
    *ev = r.second;
    return r.first;
  }
  TempPhoneRoot root;
  std::vector<sim_input_device*> devices;
};

TEST_F(Events, OpensAtMostSixteenDevicesAndOnlyEventNodes) {
  for (unsigned i = 0; i < 20; i++) add(i);
  FILE* f = fopen(root.host("/dev/input/mouse0").c_str(), "w");
  ASSERT_NE(nullptr, f);
  fclose(f);
  ASSERT_EQ(0, ev_init());
  EXPECT_EQ(16, ev_count());
  int readers = 0;
  for (sim_input_device* d : devices) readers += sim_input_readers(d);
  EXPECT_EQ(16, readers) << "no more than 16 nodes were opened";
}

TEST_F(Events, NoInputFolderMeansNoDevices) {
  EXPECT_EQ(0, ev_init());
  EXPECT_EQ(0, ev_count());
  input_event ev;
  EXPECT_EQ(-1, ev_get(&ev, 1));
}

TEST_F(Events, ReturnsTheEventWithItsDevicesDescriptor) {
  add(1);
  sim_input_device* keys = add(2);
  add(3);
  ASSERT_EQ(0, ev_init());
  ASSERT_EQ(3, ev_count());
  input_event ev;
  EXPECT_EQ(-1, ev_get(&ev, 1)) << "nothing pending, no waiting";
  ASSERT_EQ(1, sim_input_key(keys, KEY_VOLUMEUP, 1));
  int fd = ev_get(&ev, 1);
  ASSERT_GE(fd, 0);
  EXPECT_EQ("sim-input-2", name_of(fd));
  EXPECT_EQ(EV_KEY, ev.type);
  EXPECT_EQ(KEY_VOLUMEUP, ev.code);
  EXPECT_EQ(1, ev.value);
  EXPECT_EQ(fd, ev_get(&ev, 1));
  EXPECT_EQ(EV_SYN, ev.type);
  EXPECT_EQ(-1, ev_get(&ev, 1));
}

TEST_F(Events, ShortRecordsDoNotHoldUpOtherDevices) {
  for (unsigned i = 0; i < 4; i++) add(i);
  ASSERT_EQ(0, ev_init());
  char half[8] = {};
  for (unsigned i = 0; i < 4; i++)
    if (i != 2) sim_input_raw(devices[i], half, sizeof half);
  sim_input_event(devices[2], EV_KEY, KEY_POWER, 1);
  input_event ev;
  int fd = ev_get(&ev, 1);
  ASSERT_GE(fd, 0);
  EXPECT_EQ("sim-input-2", name_of(fd));
  EXPECT_EQ(KEY_POWER, ev.code);
  EXPECT_EQ(4, ev_count()) << "a short record drops nothing";

  // Waiting: a pass that reads only a short record polls again.
  while (ev_get(&ev, 1) >= 0) {
  }
  sim_input_raw(devices[3], half, sizeof half);
  sim_input_event(devices[3], EV_KEY, KEY_VOLUMEUP, 1);
  fd = get_blocking(&ev);
  ASSERT_GE(fd, 0) << "a short read is not the end of the wait";
  EXPECT_EQ("sim-input-3", name_of(fd));
  EXPECT_EQ(KEY_VOLUMEUP, ev.code);
}

TEST_F(Events, HungUpDevicesAreDroppedAndTheReaderWaitsOnTheRest) {
  sim_input_device *gone = add(0), *kept = add(1);
  ASSERT_EQ(0, ev_init());
  ASSERT_EQ(2, ev_count());
  sim_input_key(gone, KEY_BACK, 1);  // queued before the hang-up: still read
  sim_input_hangup(gone);
  input_event ev;
  int first = ev_get(&ev, 1);
  ASSERT_GE(first, 0);
  EXPECT_EQ(KEY_BACK, ev.code);
  ev_get(&ev, 1);  // its report
  EXPECT_EQ(-1, ev_get(&ev, 1));
  EXPECT_EQ(1, ev_count()) << "the hung-up device is closed and dropped";

  auto later = std::async(std::launch::async, [kept] {
    // The reader is blocked in poll on the kept device by now or soon; the
    // key reaches it either way.
    return sim_input_key(kept, KEY_VOLUMEDOWN, 1);
  });
  int fd = get_blocking(&ev);
  ASSERT_EQ(std::future_status::ready, later.wait_for(std::chrono::seconds(5)));
  ASSERT_GE(fd, 0);
  EXPECT_EQ("sim-input-1", name_of(fd));
  EXPECT_EQ(KEY_VOLUMEDOWN, ev.code);
}

TEST_F(Events, APlainFileNodeIsDroppedAtItsEnd) {
  sim_input_device* keys = add(1);
  FILE* f = fopen(root.host("/dev/input/event7").c_str(), "w");
  ASSERT_NE(nullptr, f);
  fclose(f);
  ASSERT_EQ(0, ev_init());
  ASSERT_EQ(2, ev_count());
  input_event ev;
  EXPECT_EQ(-1, ev_get(&ev, 1));
  EXPECT_EQ(1, ev_count()) << "the empty file read as ended and was dropped";
  sim_input_key(keys, KEY_POWER, 1);
  int fd = get_blocking(&ev);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(KEY_POWER, ev.code);
}

}  // namespace
