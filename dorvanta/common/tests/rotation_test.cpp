// "ro.sf.hwrotation" is read once it holds a known value; only 180 degrees
// turns the picture.
#include "graphics.h"
#include "graphics_testing.h"

#include "temp_phone_root.h"

namespace {

TEST(Rotation, KnownValuesAndUnknownReadAgain) {
  struct {
    const char *value;
    int type;
  } cases[] = {{"0", 0}, {"90", 1}, {"180", 2}, {"270", 3}, {"abc", -1}, {"", -1}};
  for (auto &c : cases) {
    TempPhoneRoot root;
    gr_testing_reset();
    root.set_property("ro.sf.hwrotation", c.value);
    EXPECT_EQ(c.type, gr_initRotate()) << "\"" << c.value << "\"";
    EXPECT_EQ(c.type, gr_rotate_get());
  }
  TempPhoneRoot root;
  gr_testing_reset();
  EXPECT_EQ(0, gr_initRotate()) << "no property reads as \"0\"";
  root.set_property("ro.sf.hwrotation", "180");
  EXPECT_EQ(0, gr_initRotate()) << "a known value is read once";

  gr_testing_reset();
  root.set_property("ro.sf.hwrotation", "abc");
  EXPECT_EQ(-1, gr_initRotate());
  root.set_property("ro.sf.hwrotation", "180");
  EXPECT_EQ(2, gr_initRotate()) << "an unknown value is read again next time";
  gr_testing_reset();
}

}  // namespace
