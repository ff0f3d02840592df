// "ro.sf.hwrotation" is read once it holds a known value; only 180 degrees
// turns the picture.
#include "graphics.h"
#include "graphics_testing.h"

#include "temp_phone_root.h"

#include <stdio.h>
#include <string>

namespace {

TEST(Rotation, KnownValuesAndUnknownReadAgain) {
  struct {
    const char* value;
    // Expected from both gr_initRotate and gr_rotate_get: the number of quarter turns, or -1 for
    // an unknown value.
    int type;
    const char* printed;  // the line after the value's
  } cases[] = {{"0", 0, "rotate: rotate 0 support\n"},
               {"90", 1, "warning: rotate 90 not support\n"},
               {"180", 2, "rotate: rotate 180 support\n"},
               {"270", 3, "rotate: rotate 270 not support\n"},
               {"abc", -1, ""}};
  for (auto& c : cases) {
    TempPhoneRoot root;
    // A known value is kept between calls, so without this reset the "90" case would still answer
    // 0 from the case before it.
    gr_testing_reset();
    root.set_property("ro.sf.hwrotation", c.value);
    // Text still buffered from earlier would otherwise land in the capture and break the exact
    // comparison below.
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    int type = gr_initRotate();
    fflush(stdout);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.type, type) << "\"" << c.value << "\"";
    EXPECT_EQ(c.type, gr_rotate_get());
    // The whole output is compared, so for "abc" nothing may follow the line that shows the value.
    EXPECT_EQ(std::string("in gr_initRotate: ro.sf.hwrotation=") + c.value +
                  "\n" + c.printed,
              printed);
  }
  {
    TempPhoneRoot root;
    gr_testing_reset();
    root.set_property("ro.sf.hwrotation", "");
    EXPECT_EQ(0, gr_initRotate()) << "an empty value reads as \"0\"";
    gr_testing_reset();
  }
  TempPhoneRoot root;
  gr_testing_reset();
  EXPECT_EQ(0, gr_initRotate()) << "no property reads as \"0\"";
  root.set_property("ro.sf.hwrotation", "180");
  EXPECT_EQ(0, gr_initRotate()) << "a known value is read once";

  // The 0 read above is still held; only a reset makes the next call look at the property again.
  gr_testing_reset();
  root.set_property("ro.sf.hwrotation", "abc");
  EXPECT_EQ(-1, gr_initRotate());
  root.set_property("ro.sf.hwrotation", "180");
  EXPECT_EQ(2, gr_initRotate()) << "an unknown value is read again next time";
  gr_testing_reset();
}

}  // namespace
