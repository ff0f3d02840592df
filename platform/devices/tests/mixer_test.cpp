// The host's sound card mixers: cards and controls from the root's files,
// value indexes checked, every value set logged.
#include <tinyalsa/asoundlib.h>

#include "temp_phone_root.h"

#include <errno.h>

namespace {

// Lays out one mixer file in a scratch root, opens the card through the tinyalsa calls, looks its
// controls up by name and sets values on them. The log is compared whole at the end, so a refused
// set that left a line, or accepted sets logged out of order, would fail the test.
TEST(HostMixer, CardsAndControlsComeFromTheRootsFiles) {
  TempPhoneRoot root;
  root.mkdirs("/host/devices");
  EXPECT_EQ(mixer_open(0), nullptr) << "no file, no card";
  root.write("/host/devices/mixer0.conf",
             "micbias2 power=0\n# a comment\nstereo gain=3,4\nswitch\n");
  struct mixer* m = mixer_open(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(mixer_open(1), nullptr);
  EXPECT_EQ(mixer_get_ctl_by_name(m, "no such control"), nullptr);
  EXPECT_EQ(mixer_get_ctl_by_name(m, "# a comment"), nullptr);
  EXPECT_EQ(mixer_get_ctl_by_name(nullptr, "switch"), nullptr);

  struct set_case {
    const char* control;
    unsigned index;
    int value, result;
  };
  // The values after "=" bound the index: "stereo gain=3,4" has two, so index 1 is taken and 2
  // gives -EINVAL. "switch" lists none, yet index 0 works.
  const set_case cases[] = {
      {"micbias2 power", 0, 1, 0}, {"micbias2 power", 1, 1, -EINVAL},
      {"stereo gain", 1, 7, 0},    {"stereo gain", 2, 7, -EINVAL},
      {"switch", 0, 1, 0},         {"micbias2 power", 0, 0, 0},
  };
  for (const set_case& c : cases) {
    struct mixer_ctl* ctl = mixer_get_ctl_by_name(m, c.control);
    ASSERT_NE(ctl, nullptr) << c.control;
    EXPECT_EQ(mixer_ctl_set_value(ctl, c.index, c.value), c.result)
        << c.control << "[" << c.index << "]";
  }
  EXPECT_EQ(mixer_ctl_set_value(nullptr, 0, 1), -EINVAL);
  mixer_close(m);
  mixer_close(nullptr);
  EXPECT_EQ(root.read("/host/devices/mixer0.log"),
            "micbias2 power[0]=1\nstereo gain[1]=7\nswitch[0]=1\n"
            "micbias2 power[0]=0\n");
}

}  // namespace
