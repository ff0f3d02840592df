// Screenshots read bytes 0, 1, 2 of each displayed pixel as R, G, B and skip
// row padding.
#include <devices/device_seam.h>
#include <devices/sim_devices.h>

#include "host_folder.h"
#include "temp_phone_root.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <png.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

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

namespace {

// The device files of the root and the screenshots behind links out of the
// root: nothing is opened for writing or written there.
TEST(DeviceFilesOfTheRoot, NeverWriteThroughALinkOut) {
  sim_fb_config cfg = {3, 2, 32, 16, 2, 0, 0, 0};
  struct Case {
    const char* name;
    const char* link;  // phone path made a link to the host folder or file
    bool folder;
    std::function<int(TempPhoneRoot&)> write;  // 0: the write went through
  } cases[] = {
      {"framebuffer node", "/dev/graphics/fb0", false,
       [](TempPhoneRoot&) {
         int fd = phone_dev_open("/dev/graphics/fb0", O_RDWR);
         if (fd >= 0) phone_dev_close(fd);
         return fd >= 0 ? 0 : -1;
       }},
      {"a plain node opened for writing", "/dev/plain", false,
       [](TempPhoneRoot&) {
         int fd = phone_dev_open("/dev/plain", O_WRONLY | O_TRUNC);
         if (fd >= 0) phone_dev_close(fd);
         return fd >= 0 ? 0 : -1;
       }},
      {"display record", "/host/devices/display", false,
       [](TempPhoneRoot&) {
         int fd = phone_dev_open("/dev/graphics/fb0", O_RDWR);
         if (fd >= 0) phone_dev_close(fd);
         return 0;  // the open itself publishes the frame
       }},
      {"screenshot file", "/host/screenshots/shot.png", false,
       [](TempPhoneRoot& r) {
         return sim_screenshot(r.host("/host/screenshots/shot.png").c_str());
       }},
      {"screenshot folder", "/host/screenshots", true,
       [](TempPhoneRoot& r) {
         return sim_screenshot(r.host("/host/screenshots/shot.png").c_str());
       }},
  };
  for (const Case& c : cases) {
    TempPhoneRoot root;
    HostFolder host;
    ASSERT_EQ(0, sim_fb_install(&cfg));
    int fd = phone_dev_open("/dev/graphics/fb0", O_RDWR);  // on display
    phone_dev_close(fd);
    root.mkdirs("/host/screenshots");
    std::string link = root.host(c.link);
    unlink(link.c_str());
    rmdir(link.c_str());
    ASSERT_EQ(symlink(c.folder ? host.dir().c_str() : host.file().c_str(),
                      link.c_str()),
              0)
        << c.name;
    int rc = c.write(root);
    if (strcmp(c.name, "display record") != 0) {
      EXPECT_NE(rc, 0) << c.name;
    }
    EXPECT_EQ(host.changes(), "") << c.name;
  }
}

TEST(DeviceFilesOfTheRootDeathTest, AFifoFramebufferIsRefusedAtOnce) {
  TempPhoneRoot root;
  sim_fb_config cfg = {3, 2, 32, 16, 2, 0, 0, 0};
  ASSERT_EQ(0, sim_fb_install(&cfg));
  unlink(root.host("/dev/graphics/fb0").c_str());
  ASSERT_EQ(0, mkfifo(root.host("/dev/graphics/fb0").c_str(), 0644));
  EXPECT_EXIT(
      {
        alarm(10);  // a watchdog: an open that waits for a writer hangs
        for (int flags : {O_RDONLY, O_RDWR})
          if (phone_dev_open("/dev/graphics/fb0", flags) != -1 ||
              errno != EINVAL)
            exit(1);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
