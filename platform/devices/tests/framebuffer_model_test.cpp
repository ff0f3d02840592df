// The simulated framebuffer answers the screen-information controls from its
// configuration, maps its memory for real and records pans and blanks.
#include <devices/device_seam.h>
#include <devices/sim_devices.h>

#include "temp_phone_root.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <string.h>
#include <sys/mman.h>

namespace {

// Checks the simulated framebuffer through the calls a display program makes: screen information,
// mapping, panning and blanking. The parameterised test compares reported sizes with hand-worked
// ones and follows a mapped write into the node's file; the others cover the log, the displayed
// frame and configured errors. The last test opens a file without any device behind it. The
// control numbers are pinned first, because the requests below are sent by these names.
static_assert(FBIOGET_VSCREENINFO == 0x4600 && FBIOPUT_VSCREENINFO == 0x4601 &&
                  FBIOGET_FSCREENINFO == 0x4602 && FBIOBLANK == 0x4611,
              "the phone's framebuffer control numbers");

// A configuration with the values it must lead to: yres_virtual is the height times the pages, and
// smem_len is line_length times yres_virtual.
struct FbCase {
  sim_fb_config cfg;
  unsigned line_length, smem_len, yres_virtual;
};

class FramebufferModel : public ::testing::TestWithParam<FbCase> {
 protected:
  // GoogleTest builds a new fixture for each case, so no case sees the files of another.
  TempPhoneRoot root;
};

TEST_P(FramebufferModel, ReportsConfiguredScreenAndMapsItsMemory) {
  const FbCase& c = GetParam();
  ASSERT_EQ(0, sim_fb_install(&c.cfg));
  int fd = phone_dev_open("/dev/graphics/fb0", O_RDWR);
  ASSERT_GE(fd, 0);
  fb_fix_screeninfo fi;
  fb_var_screeninfo vi;
  ASSERT_EQ(0, phone_dev_ioctl(fd, FBIOGET_FSCREENINFO, &fi));
  ASSERT_EQ(0, phone_dev_ioctl(fd, FBIOGET_VSCREENINFO, &vi));
  EXPECT_EQ(c.line_length, fi.line_length);
  EXPECT_EQ(c.smem_len, fi.smem_len);
  EXPECT_EQ((unsigned)c.cfg.xres, vi.xres);
  EXPECT_EQ((unsigned)c.cfg.yres, vi.yres);
  EXPECT_EQ(c.yres_virtual, vi.yres_virtual);
  EXPECT_EQ((unsigned)c.cfg.bpp, vi.bits_per_pixel);

  void* map = phone_dev_mmap(nullptr, fi.smem_len, PROT_READ | PROT_WRITE,
                             MAP_SHARED, fd, 0);
  ASSERT_NE(MAP_FAILED, map);
  // The whole memory is filled, and the last byte is then read from the file itself. That byte can
  // be 0x5a only if the mapping is shared and reaches the full smem_len.
  memset(map, 0x5a, fi.smem_len);
  phone_dev_munmap(map, fi.smem_len);
  phone_dev_close(fd);
  FILE* f = fopen(root.host("/dev/graphics/fb0").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  fseek(f, (long)fi.smem_len - 1, SEEK_SET);
  EXPECT_EQ(0x5a, fgetc(f)) << "the mapping writes the node's bytes";
  fclose(f);
}

// The first and third cases leave the line length at 0 and expect it computed: 720 * 32 / 8 = 2880
// and 64 * 16 / 8 = 128. The second gives 448, which must be kept although 100 pixels need just
// 400 bytes.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FramebufferModel,
    ::testing::Values(
        FbCase{{720, 1280, 32, 0, 2, 0, 0, 0}, 2880, 2880 * 1280 * 2, 2560},
        FbCase{{100, 50, 32, 448, 1, 0, 0, 0}, 448, 448 * 50, 50},
        FbCase{{64, 32, 16, 0, 2, 0, 0, 0}, 128, 128 * 32 * 2, 64}),
    [](const ::testing::TestParamInfo<FbCase>& i) {
      // Test names may hold only letters, digits and underscores, giving for example
      // "720x1280_32bpp_2pages".
      const sim_fb_config& c = i.param.cfg;
      return std::to_string(c.xres) + "x" + std::to_string(c.yres) + "_" +
             std::to_string(c.bpp) + "bpp_" + std::to_string(c.pages) + "pages";
    });

TEST(FramebufferModelRecords, PansBlanksAndRefusesAPanPastTheMemory) {
  TempPhoneRoot root;
  sim_fb_config cfg = {16, 8, 32, 0, 2, 0, 0, 0};
  ASSERT_EQ(0, sim_fb_install(&cfg));
  int fd = phone_dev_open("/dev/graphics/fb0", O_RDWR);
  ASSERT_GE(fd, 0);
  fb_var_screeninfo vi;
  ASSERT_EQ(0, phone_dev_ioctl(fd, FBIOGET_VSCREENINFO, &vi));
  // Two pages of 8 rows make 16. An offset of 8 shows rows 8 to 15, while 9 would need row 16,
  // which does not exist.
  vi.yoffset = 8;
  EXPECT_EQ(0, phone_dev_ioctl(fd, FBIOPUT_VSCREENINFO, &vi));
  vi.yoffset = 9;
  EXPECT_EQ(-1, phone_dev_ioctl(fd, FBIOPUT_VSCREENINFO, &vi));
  EXPECT_EQ(EINVAL, errno);
  EXPECT_EQ(0, phone_dev_ioctl(fd, FBIOBLANK, (void*)(uintptr_t)4));
  // vi still holds the refused 9, so it has to be read again to learn the device's own offset.
  ASSERT_EQ(0, phone_dev_ioctl(fd, FBIOGET_VSCREENINFO, &vi));
  EXPECT_EQ(8u, vi.yoffset) << "the offset of the last pan is reported back";
  char log[512];
  ASSERT_GT(sim_device_log("fb0", log, sizeof log), 0);
  // The refused pan must not appear in the log.
  EXPECT_STREQ("pan 8 bpp 32\nblank 4\n", log);

  sim_frame frame;
  ASSERT_EQ(0, sim_display_frame(&frame));
  EXPECT_EQ(16, frame.width);
  // 16 pixels of 4 bytes give rows of 64 bytes.
  EXPECT_EQ(64, frame.pitch);
  sim_frame_free(&frame);
  phone_dev_close(fd);
}

TEST(FramebufferModelRecords, ConfiguredFailuresAnswerTheirErrno) {
  TempPhoneRoot root;
  // The last three values are the errors for reading the screen information, writing it and
  // blanking. They differ, so a mixed-up answer would show; opening the device still succeeds.
  sim_fb_config cfg = {16, 8, 32, 0, 2, EIO, EPERM, EBUSY};
  ASSERT_EQ(0, sim_fb_install(&cfg));
  int fd = phone_dev_open("/dev/graphics/fb0", O_RDWR);
  ASSERT_GE(fd, 0);
  fb_var_screeninfo vi = {};
  struct {
    unsigned long request;
    void* arg;
    int err;
  } cases[] = {{FBIOGET_VSCREENINFO, &vi, EIO},
               {FBIOPUT_VSCREENINFO, &vi, EPERM},
               {FBIOBLANK, nullptr, EBUSY}};
  for (auto& c : cases) {
    // Clearing errno keeps the value of the previous case from passing for this one.
    errno = 0;
    EXPECT_EQ(-1, phone_dev_ioctl(fd, c.request, c.arg));
    EXPECT_EQ(c.err, errno);
  }
  phone_dev_close(fd);
}

TEST(DeviceSeam, PlainPathsOpenTheMappedFile) {
  TempPhoneRoot root;
  // The file is made directly on the host side with no installer run, so there is no configuration
  // for it.
  FILE* f = fopen(root.host("/dev/plain").c_str(), "w");
  ASSERT_NE(nullptr, f);
  fputs("x", f);
  fclose(f);
  int fd = phone_dev_open("/dev/plain", O_RDONLY);
  ASSERT_GE(fd, 0);
  char c = 0;
  EXPECT_EQ(1, phone_dev_read(fd, &c, 1));
  EXPECT_EQ('x', c);
  EXPECT_EQ(-1, phone_dev_ioctl(fd, FBIOBLANK, nullptr))
      << "no model answers a plain file";
  phone_dev_close(fd);
  EXPECT_EQ(-1, phone_dev_open("/dev/graphics/fb0", O_RDWR))
      << "no node, no device";
}

}  // namespace
