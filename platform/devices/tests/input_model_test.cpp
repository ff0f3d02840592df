// Simulated input devices: each open has its own stream of whole records,
// poll sees them, hang-ups show, and the name and axis controls answer.
#include <devices/device_seam.h>
#include <devices/sim_input.h>

#include "temp_phone_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <string.h>

namespace {

// Plays the program that reads input devices against the simulated ones, all in one thread. A test
// creates a device, opens its node, sends records and reads them back with read_one, then closes
// its ends and destroys the device. Because the sender takes in waiting connections when it is
// used, opening the node before sending is enough to receive what follows. This limit in
// milliseconds turns a missing record into a failed test rather than a hang.
const int kWatchdogMs = 5000;

// Opens the node by its name relative to the directory, so phone_dev_openat is exercised as well
// as phone_dev_open. The directory can be closed at once, as the new descriptor does not depend on
// it.
int open_event(const char* name) {
  DIR* dir = opendir(phone_path("/dev/input"));
  if (dir == nullptr) return -1;
  int fd = phone_dev_openat(dirfd(dir), name, O_RDONLY);
  closedir(dir);
  return fd;
}

// Waits (with a watchdog) for one record and returns the bytes read.
ssize_t read_one(int fd, void* buf, size_t len) {
  pollfd p = {fd, POLLIN, 0};
  // -2 marks a wait that brought nothing, apart from the -1 of a failed read and the 0 of an ended
  // stream.
  if (phone_dev_poll(&p, 1, kWatchdogMs) != 1) return -2;
  return phone_dev_read(fd, buf, len);
}

TEST(InputModel, EveryOpenGetsItsOwnStreamOfWholeRecords) {
  TempPhoneRoot root;
  sim_input_device* dev = sim_input_create(3, "sim-keys", nullptr, 0);
  ASSERT_NE(nullptr, dev);
  int a = open_event("event3"),
      b = phone_dev_open("/dev/input/event3", O_RDONLY);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(2, sim_input_readers(dev));
  EXPECT_EQ(2, sim_input_key(dev, KEY_POWER, 1));
  for (int fd : {a, b}) {
    // There is room for two records, and the SYN record is already queued behind the key. Getting
    // the size of one shows that a read does not join them.
    input_event ev[2];
    ASSERT_EQ((ssize_t)sizeof(input_event), read_one(fd, ev, sizeof ev))
        << "one record a read";
    EXPECT_EQ(EV_KEY, ev[0].type);
    EXPECT_EQ(KEY_POWER, ev[0].code);
    EXPECT_EQ(1, ev[0].value);
    ASSERT_EQ((ssize_t)sizeof(input_event), read_one(fd, ev, sizeof ev));
    EXPECT_EQ(EV_SYN, ev[0].type);
  }
  // Eight bytes are fewer than an input_event holds, so this stands for a broken record.
  char raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  sim_input_raw(dev, raw, sizeof raw);
  input_event ev;
  EXPECT_EQ(8, read_one(a, &ev, sizeof ev)) << "a short record stays short";

  sim_input_hangup(dev);
  // The stream of a has been read to its end, so the poll wakes for the hang-up alone; POLLHUP is
  // reported without being asked for.
  pollfd p = {a, POLLIN, 0};
  ASSERT_EQ(1, phone_dev_poll(&p, 1, kWatchdogMs));
  EXPECT_TRUE(p.revents & POLLHUP);
  phone_dev_close(a);
  phone_dev_close(b);
  sim_input_destroy(dev);
}

TEST(InputModel, AnswersNameAxisRangesAndAxisBits) {
  TempPhoneRoot root;
  sim_input_axis axes[] = {{ABS_MT_POSITION_X, 0, 719},
                           {ABS_MT_POSITION_Y, 0, 1279}};
  sim_input_device* dev = sim_input_create(0, "sim-touch", axes, 2);
  ASSERT_NE(nullptr, dev);
  int fd = open_event("event0");
  ASSERT_GE(fd, 0);
  char name[64] = "";
  // The result counts the terminator: nine characters and one more.
  EXPECT_EQ(10, phone_dev_ioctl(fd, EVIOCGNAME(sizeof name), name));
  EXPECT_STREQ("sim-touch", name);
  char small[4];
  phone_dev_ioctl(fd, EVIOCGNAME(sizeof small), small);
  EXPECT_STREQ("sim", small) << "the name is cut to the given length";
  input_absinfo info = {};
  ASSERT_EQ(0, phone_dev_ioctl(fd, EVIOCGABS(ABS_MT_POSITION_Y), &info));
  EXPECT_EQ(1279, info.maximum);
  unsigned char bits[8] = {};
  phone_dev_ioctl(fd, EVIOCGBIT(EV_ABS, sizeof bits), bits);
  // The bits are numbered by axis code: ABS_MT_POSITION_X is 53, so it is bit 5 of byte 6.
  // ABS_MT_SLOT was not among the configured axes, and its bit must stay clear.
  EXPECT_TRUE(bits[ABS_MT_POSITION_X / 8] & (1 << (ABS_MT_POSITION_X % 8)));
  EXPECT_FALSE(bits[ABS_MT_SLOT / 8] & (1 << (ABS_MT_SLOT % 8)));
  phone_dev_close(fd);
  sim_input_destroy(dev);
}

TEST(InputModel, TouchFramesFollowTheChosenProtocol) {
  TempPhoneRoot root;
  sim_input_device* dev = sim_input_create(1, "sim-touch", nullptr, 0);
  ASSERT_NE(nullptr, dev);
  int fd = open_event("event1");
  ASSERT_GE(fd, 0);
  sim_input_readers(dev);
  // Finger 0 is down at (10, 20) with id 5, and the finger in slot 1 is lifted by its id of -1.
  // That makes four records for the first, two for the second without a position, and one closing
  // report.
  sim_touch_point pts[] = {{0, 5, 10, 20}, {1, -1, 0, 0}};
  sim_input_touch(dev, pts, 2, 1);
  int expect[][3] = {
      {EV_ABS, ABS_MT_SLOT, 0},        {EV_ABS, ABS_MT_TRACKING_ID, 5},
      {EV_ABS, ABS_MT_POSITION_X, 10}, {EV_ABS, ABS_MT_POSITION_Y, 20},
      {EV_ABS, ABS_MT_SLOT, 1},        {EV_ABS, ABS_MT_TRACKING_ID, -1},
      {EV_SYN, SYN_REPORT, 0}};
  for (auto& e : expect) {
    input_event ev;
    // Records are compared in the order of sending, since a slot applies to the records that come
    // after it.
    ASSERT_EQ((ssize_t)sizeof ev, read_one(fd, &ev, sizeof ev));
    EXPECT_EQ(e[0], ev.type);
    EXPECT_EQ(e[1], ev.code);
    EXPECT_EQ(e[2], ev.value);
  }
  phone_dev_close(fd);
  sim_input_destroy(dev);
}

}  // namespace
