// Finding an input device by a part of its name.
#include "input_by_name.h"

#include <devices/device_seam.h>
#include <devices/sim_input.h>
#include <fcntl.h>
#include <linux/input.h>

#include "temp_phone_root.h"

#include <vector>

namespace {

TEST(InputByName, FirstMatchInOrderCaseSensitiveNonBlocking) {
  TempPhoneRoot root;
  std::vector<sim_input_device*> devices;
  const char* names[] = {"sim-keypad", "Sim-Touchscreen", "sim-touchscreen",
                         "sim-touchscreen-2"};
  // The devices get the numbers 0 to 3 in the order of names, so a case's device value is both the
  // event number and the index into names.
  for (unsigned n = 0; n < 4; n++)
    devices.push_back(sim_input_create(n, names[n], nullptr, 0));
  // event4 is missing: event5 is never looked at.
  devices.push_back(sim_input_create(5, "only-after-a-gap", nullptr, 0));

  struct find_case {
    const char* part;
    int device;  // -1: none
  };
  // "sim-touch" occurs in names[2] and names[3] and the lower number wins; "Sim-Touch" fits only
  // names[1] because case counts, and for the same reason "SIM" fits none.
  const find_case cases[] = {
      {"sim-touch", 2}, {"Sim-Touch", 1}, {"keypad", 0},
      {"-2", 3},        {"gap", -1},      {"SIM", -1},
  };
  for (const find_case& c : cases) {
    int fd = get_sensor_name(c.part);
    if (c.device < 0) {
      EXPECT_EQ(fd, -1) << c.part;
      continue;
    }
    ASSERT_GE(fd, 0) << c.part;
    char name[64] = "";
    // The name is read back through the returned descriptor, which proves which device was opened.
    phone_dev_ioctl(fd, EVIOCGNAME(sizeof name), name);
    EXPECT_STREQ(name, names[c.device]) << c.part;
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.part;
    phone_dev_close(fd);
  }
  for (sim_input_device* d : devices) sim_input_destroy(d);
}

}  // namespace
