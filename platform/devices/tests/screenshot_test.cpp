// Screenshots read bytes 0, 1, 2 of each displayed pixel as R, G, B and skip
// row padding.
#include <devices/device_seam.h>
#include <devices/sim_devices.h>

#include "temp_phone_root.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <png.h>
#include <string.h>

namespace {

TEST(Screenshot, WritesTheDisplayedPageAsRgb) {
  TempPhoneRoot root;
  sim_fb_config cfg = {3, 2, 32, 16, 2, 0, 0, 0};  // 4 bytes of padding a row
  ASSERT_EQ(0, sim_fb_install(&cfg));
  // Page 1 shown: its first pixel red-ish, last pixel blue.
  FILE* f = fopen(root.host("/dev/graphics/fb0").c_str(), "r+b");
  ASSERT_NE(nullptr, f);
  uint8_t page[32] = {};
  page[0] = 200, page[1] = 10, page[2] = 20, page[3] = 99;
  page[16 + 8] = 1, page[16 + 9] = 2, page[16 + 10] = 250;
  fseek(f, 32, SEEK_SET);
  fwrite(page, 1, sizeof page, f);
  fclose(f);
  int fd = phone_dev_open("/dev/graphics/fb0", O_RDWR);
  ASSERT_GE(fd, 0);
  fb_var_screeninfo vi;
  ASSERT_EQ(0, phone_dev_ioctl(fd, FBIOGET_VSCREENINFO, &vi));
  vi.yoffset = 2;
  ASSERT_EQ(0, phone_dev_ioctl(fd, FBIOPUT_VSCREENINFO, &vi));
  phone_dev_close(fd);

  std::string out = root.host("/shot.png");
  ASSERT_EQ(0, sim_screenshot(out.c_str()));
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, out.c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(3u, image.width);
  ASSERT_EQ(2u, image.height);
  EXPECT_EQ((std::vector<uint8_t>{200, 10, 20}),
            std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3));
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 250}),
            std::vector<uint8_t>(rgb.end() - 3, rgb.end()));
}

TEST(Screenshot, NothingPresentedMeansNoPicture) {
  TempPhoneRoot root;
  EXPECT_EQ(-1, sim_screenshot(root.host("/shot.png").c_str()));
}

}  // namespace
