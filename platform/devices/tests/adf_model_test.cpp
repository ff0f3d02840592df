// The simulated ADF device follows the two-step data protocol, grants the
// configured buffers and records attaches, blanks and posts.
#include <devices/adf_kernel.h>
#include <devices/device_seam.h>
#include <devices/sim_devices.h>

#include "temp_phone_root.h"

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Drives a simulated ADF device through the device calls a program would use, and checks the
// replies, errno values, displayed pixels and log. The tests start from this configuration of one
// 100 x 40 interface, one engine with two formats and one allowed pair, and change the field they
// are about before installing it. Installation has to come before the nodes are opened. Buffers,
// fences and mappings obtained on the way are released by the test itself.
sim_adf_config one_interface(int buffers) {
  sim_adf_config c = {};
  c.n_interfaces = 1;
  c.interfaces[0] = {0, 1, ADF_INTF_FLAG_PRIMARY, 100, 40, buffers};
  c.n_engines = 1;
  c.engines[0] = {0, 2, {ADF_FORMAT_RGB565, ADF_FORMAT_RGBX8888}};
  c.n_allowed = 1;
  c.allowed[0] = {0, 0};
  return c;
}

TEST(AdfModel, DataControlsReportCountsThenFillArrays) {
  TempPhoneRoot root;
  sim_adf_config c = one_interface(2);
  // The first read reports the one configured pair and the second reports 1 + 2 = 3.
  c.grow = 2;  // something appears between the two reads
  ASSERT_EQ(0, sim_adf_install(0, &c));
  int dev = phone_dev_open("/dev/adf0", O_RDWR);
  ASSERT_GE(dev, 0);
  // The zeroed record offers no arrays, so the first call can report nothing but counts. The count
  // it leaves in d then serves as the capacity for the second call.
  adf_device_data d = {};
  ASSERT_EQ(0, phone_dev_ioctl(dev, ADF_GET_DEVICE_DATA, &d));
  ASSERT_EQ(1u, d.n_allowed_attachments);
  // The 7s cannot come from the configuration, so a 0 afterwards shows that the entry was filled
  // in. The array has room for one pair, and a model that wrote all three would run past it.
  adf_attachment_config pairs[1] = {{7, 7}};
  d.allowed_attachments = pairs;
  ASSERT_EQ(0, phone_dev_ioctl(dev, ADF_GET_DEVICE_DATA, &d));
  EXPECT_EQ(3u, d.n_allowed_attachments) << "the true count comes back";
  EXPECT_EQ(0u, pairs[0].overlay_engine)
      << "no more than the given count is written";
  phone_dev_close(dev);

  int engine = phone_dev_open("/dev/adf-overlay-engine0.0", O_RDONLY);
  ASSERT_GE(engine, 0);
  adf_overlay_engine_data e = {};
  ASSERT_EQ(0, phone_dev_ioctl(engine, ADF_GET_OVERLAY_ENGINE_DATA, &e));
  EXPECT_EQ(2u, e.n_supported_formats);
  uint32_t formats[2] = {};
  e.supported_formats = formats;
  ASSERT_EQ(0, phone_dev_ioctl(engine, ADF_GET_OVERLAY_ENGINE_DATA, &e));
  // The second format is checked because it shows that the whole list arrived, in the configured
  // order.
  EXPECT_EQ((uint32_t)ADF_FORMAT_RGBX8888, formats[1]);
  phone_dev_close(engine);

  int intf = phone_dev_open("/dev/adf-interface0.0", O_RDONLY);
  ASSERT_GE(intf, 0);
  adf_interface_data i = {};
  ASSERT_EQ(0, phone_dev_ioctl(intf, ADF_GET_INTERFACE_DATA, &i));
  EXPECT_EQ(100, i.current_mode.hdisplay);
  EXPECT_EQ(40, i.current_mode.vdisplay);
  EXPECT_EQ(ADF_INTF_FLAG_PRIMARY, i.flags);
  phone_dev_close(intf);
}

TEST(AdfModel, AttachAnswersItsConfiguredErrorAndRefusesUnlistedPairs) {
  TempPhoneRoot root;
  sim_adf_config c = one_interface(2);
  c.attach_error = EALREADY;
  ASSERT_EQ(0, sim_adf_install(0, &c));
  int dev = phone_dev_open("/dev/adf0", O_RDWR);
  ASSERT_GE(dev, 0);
  // The configuration allows just engine 0 with interface 0, so the pair with interface 5 is
  // unlisted. It must get EINVAL, while the listed pair gets the configured EALREADY.
  adf_attachment_config ok = {0, 0}, bad = {0, 5};
  EXPECT_EQ(-1, phone_dev_ioctl(dev, ADF_ATTACH, &ok));
  EXPECT_EQ(EALREADY, errno);
  EXPECT_EQ(-1, phone_dev_ioctl(dev, ADF_DETACH, &bad));
  EXPECT_EQ(EINVAL, errno);
  phone_dev_close(dev);
}

TEST(AdfModel, GrantsConfiguredBuffersAndPublishesPosts) {
  TempPhoneRoot root;
  sim_adf_config c = one_interface(1);
  ASSERT_EQ(0, sim_adf_install(0, &c));
  int intf = phone_dev_open("/dev/adf-interface0.0", O_RDWR);
  ASSERT_GE(intf, 0);
  adf_simple_buffer_alloc a = {100, 40, ADF_FORMAT_RGBX8888, -1, 0, 0};
  ASSERT_EQ(0, phone_dev_ioctl(intf, ADF_SIMPLE_BUFFER_ALLOC, &a));
  // 100 pixels of 4 bytes make 400, and the next multiple of 64 is 448.
  EXPECT_EQ(448u, a.pitch) << "rows are padded to 64 bytes";
  adf_simple_buffer_alloc second = a;
  // The interface was configured with one buffer, which the first request has used up.
  EXPECT_EQ(-1, phone_dev_ioctl(intf, ADF_SIMPLE_BUFFER_ALLOC, &second));

  uint8_t* map =
      (uint8_t*)phone_dev_mmap(nullptr, a.pitch * 40, PROT_READ | PROT_WRITE,
                               MAP_SHARED, a.fd, a.offset);
  ASSERT_NE(MAP_FAILED, (void*)map);
  memset(map, 0, a.pitch * 40);
  // This is the first byte of the last pixel, at 448 * 39 + 4 * 99 = 17868 of 17920 bytes. Finding
  // it again in the frame shows that offset, pitch and height were all carried through.
  map[a.pitch * 39 + 4 * 99] = 0xee;
  adf_simple_post_config p = {};
  // A single plane is described, starting at offset 0 of the allocated buffer, and the closing -1
  // means there is no fence to wait for.
  p.buf = {0,         100, 40, ADF_FORMAT_RGBX8888, {a.fd, -1, -1, -1}, {0},
           {a.pitch}, 1,   -1};
  ASSERT_EQ(0, phone_dev_ioctl(intf, ADF_SIMPLE_POST_CONFIG, &p));
  EXPECT_GE(p.complete_fence, 0);
  // The fence is a descriptor that belongs to the caller, so it is closed here.
  close(p.complete_fence);
  EXPECT_EQ(0,
            phone_dev_ioctl(intf, ADF_BLANK, (void*)(uintptr_t)ADF_DPMS_OFF));

  sim_frame frame;
  // The frame is read after the blank, so this also shows that blanking leaves the displayed
  // record readable.
  ASSERT_EQ(0, sim_display_frame(&frame));
  EXPECT_EQ(100, frame.width);
  EXPECT_EQ(0xee, frame.pixels[a.pitch * 39 + 4 * 99])
      << "the posted buffer is on display";
  sim_frame_free(&frame);
  char log[512];
  ASSERT_GT(sim_device_log("adf0", log, sizeof log), 0);
  // The refused second allocation has left no line. The 3 in the last line is the value of
  // ADF_DPMS_OFF.
  EXPECT_STREQ("alloc 0 0\npost 0 0\nblank 0 3\n", log);

  // Row 41 would end at 41 * 448 = 18368, beyond the 17920 bytes of the buffer.
  p.buf.h = 41;  // larger than the buffer
  EXPECT_EQ(-1, phone_dev_ioctl(intf, ADF_SIMPLE_POST_CONFIG, &p));
  phone_dev_munmap(map, a.pitch * 40);
  close(a.fd);
  phone_dev_close(intf);
}

TEST(AdfModel, UnconfiguredNodesAndOpenErrorsFail) {
  TempPhoneRoot root;
  sim_adf_config c = one_interface(2);
  c.open_error = EACCES;
  ASSERT_EQ(0, sim_adf_install(0, &c));
  EXPECT_EQ(-1, phone_dev_open("/dev/adf0", O_RDWR));
  EXPECT_EQ(EACCES, errno);
  // Only device 0 was installed, so this node does not exist.
  EXPECT_EQ(-1, phone_dev_open("/dev/adf1", O_RDWR));
  EXPECT_GE(phone_dev_close(phone_dev_open("/dev/adf-interface0.0", O_RDWR)), 0)
      << "the open error is the device node's only";
}

}  // namespace
