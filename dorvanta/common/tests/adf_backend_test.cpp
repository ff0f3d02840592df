// The ADF back end against simulated ADF devices: buffers posted in turn,
// one buffer, the 180-degree turn, attach states, the choice of interface
// and engine, and the fall back to the framebuffer.
#include "adf.h"
#include "display_fixture.h"

#include <gmock/gmock.h>

#include <devices/device_seam.h>
#include <dirent.h>

#include <fcntl.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Adds nothing to the fixture; it gives these tests their suite name.
class AdfBackend : public DisplayTest {};

TEST_F(AdfBackend, TwoBuffersArePostedInTurn) {
  sim_adf_config c = simple_adf(32, 16, 2);
  ASSERT_EQ(0, sim_adf_install(0, &c));
  ASSERT_EQ(0, gr_init());
  EXPECT_EQ(32, gr_fb_width());
  // The whole log is compared, so this also proves that init posts nothing: the first post comes
  // from gr_flip.
  EXPECT_EQ("attach 0 0\nalloc 0 0\nalloc 0 1\nblank 0 3\nblank 0 0\n",
            log("adf0"));
  gr_color(0, 0, 255, 255);
  gr_clear();
  gr_flip();
  // The last pixel of the 32 by 16 display, so the clear has to reach the far corner.
  EXPECT_EQ(0x0000ff, shown_rgb(31, 15))
      << "the first post shows what was drawn";
  gr_flip();
  gr_flip();
  // The third flip returns to buffer 0. Nothing is drawn after the first flip, so the blue checked
  // below can only remain if the shown frame is carried into the next buffer.
  EXPECT_THAT(log("adf0"), HasSubstr("post 0 0\npost 0 1\npost 0 0\n"));
  EXPECT_EQ(0x0000ff, shown_rgb(0, 0))
      << "each buffer starts as the frame shown";
}

TEST_F(AdfBackend, OneBufferIsPostedEveryTimeAndKeepsTheDrawing) {
  sim_adf_config c = simple_adf(20, 10, 1);
  ASSERT_EQ(0, sim_adf_install(0, &c));
  ASSERT_EQ(0, gr_init());
  GRSurface* only = gr_draw_get();
  gr_color(0, 255, 0, 255);
  gr_fill(2, 2, 3, 3);
  gr_flip();
  gr_color(255, 0, 0, 255);
  gr_fill(4, 4, 5, 5);
  gr_flip();
  // With a single buffer the drawing surface must not change between flips.
  EXPECT_EQ(only, gr_draw_get());
  EXPECT_THAT(log("adf0"), HasSubstr("post 0 0\npost 0 0\n"));
  // The second fill starts at 4,4 and nothing is cleared, so the green square from the first frame
  // must still be there.
  EXPECT_EQ(0x00ff00, shown_rgb(2, 2));
  EXPECT_EQ(0xff0000, shown_rgb(4, 4));
}

TEST_F(AdfBackend, TurnedDisplayGetsTheDrawingRotatedBy180) {
  // Set before gr_init, so the back end starts up with the turn in place.
  root.set_property("ro.sf.hwrotation", "180");
  sim_adf_config c = simple_adf(6, 4, 2);
  ASSERT_EQ(0, sim_adf_install(0, &c));
  ASSERT_EQ(0, gr_init());
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++) {
      // Every pixel gets its own colour, with x times 40 at most 200 and y times 60 at most 180,
      // so a misplaced pixel cannot match by chance.
      gr_color((unsigned char)(x * 40), (unsigned char)(y * 60), 7, 255);
      gr_draw_point(x, y);
    }
  gr_flip();
  // The point 1,2 is drawn as 0x287807 and must appear at 4,1.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++)
      EXPECT_EQ((x * 40) << 16 | (y * 60) << 8 | 7, shown_rgb(5 - x, 3 - y))
          << x << "," << y;
}

TEST_F(AdfBackend, RotationsOtherThan180DrawUpright) {
  for (const char* value : {"0", "90", "270"}) {
    // Each pass gets its own root, so the property and device of one value do not carry over to
    // the next.
    TempPhoneRoot scratch;
    gr_testing_reset();
    scratch.set_property("ro.sf.hwrotation", value);
    sim_adf_config c = simple_adf(6, 4, 2);
    ASSERT_EQ(0, sim_adf_install(0, &c));
    ASSERT_EQ(0, gr_init()) << value;
    gr_color(0, 0, 0, 255);
    gr_clear();
    gr_color(255, 0, 0, 255);
    gr_draw_point(0, 0);
    gr_flip();
    // One red corner on black tells the cases apart: a half turn would move it to 5,3.
    EXPECT_EQ(0xff0000, shown_rgb(0, 0)) << value;
    EXPECT_EQ(0, shown_rgb(5, 3)) << value;
    gr_backend_get()->exit(gr_backend_get());
    gr_testing_reset();
  }
  // The scratch roots are gone by now, so the phone root is pointed back at the fixture's.
  phone_root_use(root.dir().c_str());
}

TEST_F(AdfBackend, AnEngineAlreadyAttachedIsUsed) {
  sim_adf_config c = simple_adf(8, 8, 2);
  c.attach_error = EALREADY;
  ASSERT_EQ(0, sim_adf_install(0, &c));
  ASSERT_EQ(0, gr_init());
  // The refused attach leaves no log entry, yet init succeeds and the post goes through: EALREADY
  // counts as attached, unlike the EBUSY in the broken-device cases.
  EXPECT_THAT(log("adf0"), Not(HasSubstr("attach")));
  gr_flip();
  EXPECT_THAT(log("adf0"), HasSubstr("post 0 0"));
}

TEST_F(AdfBackend, ChoosesTheFirstPrimaryInterfaceWithAnRx24Engine) {
  sim_adf_config c = {};
  c.n_interfaces = 3;
  c.interfaces[0] = {0, 1, 0, 8, 8, 2};  // not primary
  c.interfaces[1] = {1, 1, ADF_INTF_FLAG_PRIMARY,
                     8, 8, 2};  // only a 16-bit engine
  c.interfaces[2] = {2, 1, ADF_INTF_FLAG_PRIMARY, 12, 6, 2};
  c.n_engines = 3;
  c.engines[0] = {0, 1, {ADF_FORMAT_RGB565}};
  c.engines[1] = {1, 2, {ADF_FORMAT_RGB565, ADF_FORMAT_RGBX8888}};
  c.engines[2] = {2, 1, {ADF_FORMAT_RGBX8888}};
  c.n_allowed = 4;
  // Each pair is an engine and the interface it may drive. Interface 0 has a suitable engine but
  // is not primary, interface 1 gets only engine 0, and interface 2 may use engines 1 and 2, of
  // which the first is expected.
  c.allowed[0] = {2, 0};
  c.allowed[1] = {0, 1};
  c.allowed[2] = {1, 2};
  c.allowed[3] = {2, 2};
  ASSERT_EQ(0, sim_adf_install(0, &c));

  adf_device dev;
  ASSERT_EQ(0, adf_device_open(0, O_RDWR, &dev));
  uint32_t format = ADF_FORMAT_RGBX8888, rg16 = ADF_FORMAT_RGB565;
  // 99 is no id in this set-up, so a result that was never written would show.
  adf_id_t intf = 99, eng = 99;
  EXPECT_EQ(0,
            adf_find_simple_post_configuration(&dev, &format, 1, &intf, &eng));
  EXPECT_EQ(2u, intf);
  EXPECT_EQ(1u, eng);
  EXPECT_EQ(0, adf_find_simple_post_configuration(&dev, &rg16, 1, &intf, &eng));
  EXPECT_EQ(1u, intf) << "a 16-bit engine would be found on interface 1";
  adf_device_close(&dev);

  // The same choice made through the back end: only interface 2 is 12 wide, and the attach log
  // names engine 1 before interface 2.
  ASSERT_EQ(0, gr_init());
  EXPECT_EQ(12, gr_fb_width());
  EXPECT_THAT(log("adf0"), HasSubstr("attach 1 2\n"));
}

TEST_F(AdfBackend, BrokenDevicesFallBackToTheNextDeviceOrTheFramebuffer) {
  // Each entry spoils one thing in an otherwise working configuration.
  struct {
    const char* name;
    void (*breakit)(sim_adf_config*);
  } cases[] = {
      {"no primary interface",
       [](sim_adf_config* c) { c->interfaces[0].flags = 0; }},
      {"no RX24 engine",
       [](sim_adf_config* c) { c->engines[0].formats[0] = ADF_FORMAT_RGB565; }},
      {"device cannot be opened",
       [](sim_adf_config* c) { c->open_error = EACCES; }},
      {"data cannot be read", [](sim_adf_config* c) { c->data_error = EIO; }},
      {"attach refused", [](sim_adf_config* c) { c->attach_error = EBUSY; }},
      {"no buffer granted",
       [](sim_adf_config* c) { c->interfaces[0].buffers = -1; }},
  };
  for (auto& k : cases) {
    for (bool second_device : {false, true}) {
      TempPhoneRoot scratch;
      gr_testing_reset();
      sim_adf_config broken = simple_adf(8, 8, 2);
      k.breakit(&broken);
      ASSERT_EQ(0, sim_adf_install(0, &broken));
      // The framebuffer is present in every pass. The widths 8, 14 and 10 identify the broken
      // device, the second device and the framebuffer.
      sim_fb_config fb = {10, 10, 32, 0, 2, 0, 0, 0};
      ASSERT_EQ(0, sim_fb_install(&fb));
      if (second_device) {
        sim_adf_config good = simple_adf(14, 7, 2);
        ASSERT_EQ(0, sim_adf_install(1, &good));
      }
      ASSERT_EQ(0, gr_init()) << k.name;
      EXPECT_EQ(second_device ? 14 : 10, gr_fb_width()) << k.name;
      gr_flip();
      char node[256] = "";
      // The width shows what init chose; the first line of the record shows that the flip reached
      // that node too.
      FILE* f = fopen(scratch.host(SIM_DISPLAY_RECORD).c_str(), "r");
      ASSERT_NE(nullptr, f);
      fgets(node, sizeof node, f);
      fclose(f);
      EXPECT_THAT(
          node,
          HasSubstr(second_device ? "node=/host/devices/adf1-interface0-buffer0"
                                  : "node=/dev/graphics/fb0"))
          << k.name;
      gr_backend_get()->exit(gr_backend_get());
      gr_testing_reset();
    }
  }
  phone_root_use(root.dir().c_str());
}

// The count includes the dot entries and the descriptor of the directory itself, so only the
// difference between two calls means anything.
int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (d && readdir(d)) n++;
  if (d) closedir(d);
  return n;
}

TEST_F(AdfBackend, ReleaseFencesAreClosed) {
  sim_adf_config c = simple_adf(4, 4, 2);
  ASSERT_EQ(0, sim_adf_install(0, &c));
  ASSERT_EQ(0, gr_init());
  // One flip before the baseline keeps anything the first post opens out of the comparison.
  gr_flip();
  int before = open_descriptors();
  // Leaking one fence per flip would raise the count by 100.
  for (int i = 0; i < 100; i++) gr_flip();
  EXPECT_EQ(before, open_descriptors());
}

TEST_F(AdfBackend, ExitReleasesOnlyWhatWasMade) {
  sim_adf_config c = simple_adf(4, 4, 1);
  ASSERT_EQ(0, sim_adf_install(0, &c));
  // Opened directly instead of through gr_init, so the test controls when init and exit run.
  gr_backend* b = open_adf();
  ASSERT_NE(nullptr, b);
  ASSERT_NE(nullptr, b->init(b));
  int before = open_descriptors();
  int probe = open("/dev/null", O_RDONLY);  // the lowest free number
  close(probe);
  b->exit(b);  // one surface: the zeroed second one must not close fd 0
  EXPECT_EQ(before - 2, open_descriptors()) << "the buffer and the interface";
  EXPECT_NE(-1, fcntl(0, F_GETFD)) << "standard input stays open";

  gr_backend* never = open_adf();  // init never ran
  never->exit(never);
  // F_GETFD fails on a closed descriptor, so this catches an exit that closes the zeroed
  // descriptor fields of a back end without surfaces.
  EXPECT_NE(-1, fcntl(0, F_GETFD));
}

TEST_F(AdfBackend, CountsThatGrowBetweenReadsAreCut) {
  sim_adf_config c = simple_adf(8, 8, 2);
  c.grow = 3;
  ASSERT_EQ(0, sim_adf_install(0, &c));
  adf_device dev;
  ASSERT_EQ(0, adf_device_open(0, O_RDWR, &dev));
  adf_device_data d;
  ASSERT_EQ(0, adf_get_device_data(&dev, &d));
  // The simulated device reports more entries on the later read; the count must stay at the 1 that
  // the first read made room for.
  EXPECT_EQ(1u, d.n_allowed_attachments) << "no more than was allocated";
  adf_free_device_data(&d);
  int intf = adf_interface_open(&dev, 0, O_RDONLY);
  ASSERT_GE(intf, 0);
  adf_interface_data i;
  ASSERT_EQ(0, adf_get_interface_data(intf, &i));
  EXPECT_EQ(1u, i.n_available_modes);
  adf_free_interface_data(&i);
  phone_dev_close(intf);
  adf_device_close(&dev);
  ASSERT_EQ(0, gr_init()) << "the back end works on such a device";
}

TEST_F(AdfBackend, NodesAreFoundInNumberOrder) {
  sim_adf_config c = simple_adf(8, 8, 2);
  // Installed out of order, with 11 among them because sorting the names as text would put it
  // before 2.
  for (unsigned id : {7u, 2u, 11u, 0u}) ASSERT_EQ(0, sim_adf_install(id, &c));
  adf_id_t* ids = nullptr;
  ASSERT_EQ(4, adf_devices(&ids));
  EXPECT_EQ((std::vector<adf_id_t>{0, 2, 7, 11}),
            std::vector<adf_id_t>(ids, ids + 4));
  // The id array is handed to the caller, who frees it.
  free(ids);
  adf_device dev;
  ASSERT_EQ(0, adf_device_open(2, O_RDWR, &dev));
  uint32_t none = ADF_FOURCC('X', 'X', 'X', 'X');
  adf_id_t intf, eng;
  // No engine offers this format, so the search fails, and intf and eng, which were never set, are
  // not looked at.
  EXPECT_EQ(-19,
            adf_find_simple_post_configuration(&dev, &none, 1, &intf, &eng));
  adf_device_close(&dev);
}

}  // namespace
