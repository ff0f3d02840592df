// get_sensor_name over simulated input devices: the first device whose name
// contains the text, case-sensitive, opened non-blocking; the scan ends at
// the first missing node.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>

#include <devices/device_seam.h>
#include <devices/sim_input.h>

#include "sensor_client.h"
#include "temp_phone_root.h"

namespace {

class InputName : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* names[] = {"sim-keypad", "headset-keyboard", "msg2238-touch",
                           "headset-detect"};
    // The nodes are numbered 0 to 3 without a gap, so a scan from 0 reaches all four.
    for (unsigned n = 0; n < 4; n++) {
      devices_.push_back(sim_input_create(n, names[n], nullptr, 0));
      ASSERT_NE(devices_.back(), nullptr);
    }
  }
  void TearDown() override {
    for (sim_input_device* d : devices_) sim_input_destroy(d);
  }
  // The device name behind a descriptor get_sensor_name returned.
  std::string name_of(int fd) {
    // One byte more than the ioctl may fill, and zeroed, so the name is terminated even at 64
    // characters.
    char name[65] = {0};
    phone_dev_ioctl(fd, EVIOCGNAME(64), name);
    return name;
  }

  TempPhoneRoot root_;
  std::vector<sim_input_device*> devices_;
};

// "headset" is in the names of nodes 1 and 3 and must give node 1; "headset-d" fits node 3 only,
// so the scan has to go on past node 1.
TEST_F(InputName, OpensTheFirstMatchingDeviceNonBlocking) {
  struct name_case {
    const char* part;
    const char* device;  // NULL: none
  } cases[] = {
      {"headset", "headset-keyboard"}, {"headset-d", "headset-detect"},
      {"touch", "msg2238-touch"},      {"Touch", nullptr},
      {"gpio-keys", nullptr},
  };
  for (const name_case& c : cases) {
    int fd = get_sensor_name(c.part);
    if (c.device == nullptr) {
      EXPECT_EQ(fd, -1) << c.part;
      continue;
    }
    ASSERT_GE(fd, 0) << c.part;
    EXPECT_EQ(name_of(fd), c.device);
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK) << c.part;
    // The descriptor belongs to the caller, so each one found is closed here.
    phone_dev_close(fd);
  }
}

TEST_F(InputName, TheScanStopsAtTheFirstMissingNode) {
  // The fixture's nodes end at 3, so creating node 5 leaves node 4 as the gap.
  sim_input_device* after_gap =
      sim_input_create(5, "far-away sensor", nullptr, 0);
  ASSERT_NE(after_gap, nullptr);
  EXPECT_EQ(get_sensor_name("far-away"), -1);
  sim_input_device* gap = sim_input_create(4, "filler", nullptr, 0);
  int fd = get_sensor_name("far-away");
  // Not an ASSERT: the test must go on to destroy both extra devices, which TearDown does not
  // know.
  EXPECT_GE(fd, 0) << "found once the gap is closed";
  if (fd >= 0) phone_dev_close(fd);
  sim_input_destroy(gap);
  sim_input_destroy(after_gap);
}

}  // namespace
