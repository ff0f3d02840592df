// The camera tests against the simulated camera library: the frame
// functions on 4- and 2-byte pixels, the preview's orientation on screen,
// the hooks' calls and their order, the failures and an oversized frame.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "camera_items.h"
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/ui_geometry.h"
#include "fake_camera.h"
#include "item_phone.h"
#include "output_devices.h"

namespace {

using strings = std::vector<std::string>;

const uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff,
               kWhite = 0xffffff;

// While it lives the draw surfaces claim `bytes`-byte pixels (the frame
// functions take their pixel size from the draw surface).
struct pixel_size {
  // Writes into the one shared phone, so the size is seen by every later frame call until the
  // destructor runs.
  explicit pixel_size(int bytes) {
    for (GRSurface& s : the_item_phone().display.surfaces)
      s.pixel_bytes = bytes;
  }
  // Puts back a fixed 4, not the size found at construction, so two of these must not be nested:
  // the inner one's end would also end the outer one's size.
  ~pixel_size() {
    for (GRSurface& s : the_item_phone().display.surfaces) s.pixel_bytes = 4;
  }
};

// A w x h image of p-byte pixels whose pixel k holds k + 1 in every byte.
std::vector<uint8_t> numbered(int w, int h, int p) {
  std::vector<uint8_t> v((size_t)w * h * p);
  // The number is stored in a byte, so w * h must stay at or below 255; the 3 x 2 image used here
  // gives 1 to 6.
  for (int k = 0; k < w * h; k++) memset(&v[(size_t)k * p], k + 1, (size_t)p);
  return v;
}
// The pixel numbers of an image.
std::vector<int> numbers(const std::vector<uint8_t>& v, int p) {
  std::vector<int> out;
  for (size_t k = 0; k + p <= v.size(); k += (size_t)p) {
    // A function that moved bytes instead of whole pixels would leave different values inside one
    // pixel, which this comparison reports.
    for (int b = 1; b < p; b++) EXPECT_EQ(v[k + b], v[k]) << "pixel torn";
    out.push_back(v[k]);
  }
  return out;
}

TEST(CameraFrames, RotateMirrorAndCopyWholePixelsOfTheSurfaceSize) {
  (void)the_item_phone();
  // The 3 x 2 image  1 2 3 / 4 5 6.
  struct rotate_case {
    int degree;
    std::vector<int> out;
    int w, h;
  };
  // 90 turns counter-clockwise: the right column 3 6 becomes the top row, then 2 5, then 1 4, and
  // the size becomes 2 x 3. 270 turns the other way. An angle that is no quarter turn, such as 45,
  // must copy the image as it is and keep its size.
  const rotate_case rotations[] = {
      {90, {3, 6, 2, 5, 1, 4}, 2, 3},  {270, {4, 1, 5, 2, 6, 3}, 2, 3},
      {180, {6, 5, 4, 3, 2, 1}, 3, 2}, {45, {1, 2, 3, 4, 5, 6}, 3, 2},
      {0, {1, 2, 3, 4, 5, 6}, 3, 2},
  };
  for (int p : {4, 2}) {
    pixel_size size(p);
    for (const rotate_case& c : rotations) {
      // The target starts at zero and the pixel numbers start at 1, so a pixel that was never
      // written shows up as 0.
      std::vector<uint8_t> src = numbered(3, 2, p), dst(src.size(), 0);
      // Set anew for each case because pic_rotate() swaps both through the pointers on a quarter
      // turn.
      int w = 3, h = 2;
      pic_rotate(dst.data(), src.data(), &w, &h, c.degree);
      EXPECT_EQ(numbers(dst, p), c.out) << p << " bytes, " << c.degree;
      EXPECT_EQ(w, c.w) << c.degree;
      EXPECT_EQ(h, c.h) << c.degree;
    }
    std::vector<uint8_t> img = numbered(3, 2, p);
    pic_mirror(img.data(), 3, 2);
    EXPECT_EQ(numbers(img, p), std::vector<int>({3, 2, 1, 6, 5, 4})) << p;
    int w = 3, h = 2;
    // A 90 degree turn would swap the size to 2 x 3, so an unchanged w proves that the call
    // stopped before touching its arguments.
    pic_rotate(nullptr, img.data(), &w, &h, 90);
    EXPECT_EQ(w, 3) << "null buffer: nothing done";
    pic_mirror(nullptr, 3, 2);
  }
}

TEST(CameraFrames, CopyStartsBelowTheTitleAndStaysInsideTheScreen) {
  (void)the_item_phone();
  const int kW = 8;
  // The rows left for the picture between the title and the button bar at the bottom.
  const int rows_room =
      gr_fb_height() - ui_geo.button_height - ui_geo.title_height;
  std::vector<uint8_t> screen((size_t)kW * gr_fb_height() * 4, 0);
  // A source wider than the screen's rows and taller than the room.
  std::vector<uint8_t> src((size_t)(kW + 2) * (rows_room + 5) * 4, 0xab);
  // The source is 2 pixels wider and 5 rows taller than what fits, so the copy has to clip in both
  // directions and still step through the source by its own width.
  pic_copy(screen.data(), kW, src.data(), kW + 2, rows_room + 5);
  auto row_filled = [&](int y) {
    for (size_t i = 0; i < (size_t)kW * 4; i++)
      if (screen[(size_t)y * kW * 4 + i] != 0xab) return false;
    return true;
  };
  // The four checks straddle both edges: the first and last row of the room hold the picture,
  // while the rows just outside it do not.
  EXPECT_FALSE(row_filled(ui_geo.title_height - 1));
  EXPECT_TRUE(row_filled(ui_geo.title_height));
  EXPECT_TRUE(row_filled(ui_geo.title_height + rows_room - 1));
  EXPECT_FALSE(row_filled(ui_geo.title_height + rows_room));
}

// Fixture that puts two built camera libraries where the board name selects them, and opens the
// normal one itself. Opening a file that is already loaded yields the same instance, so the
// control functions found here act on the state that the tested code's hooks use.
class CameraTest : public ItemTest {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    phone.root.mkdirs("/vendor/lib/hw");
    install("fake_camera.so", "camera.simboard.so");
    install("fake_camera_nodeinit.so", "camera.nodeinit.so");
    set_board("simboard");
    std::string lib = phone.root.host("/vendor/lib/hw/camera.simboard.so");
    handle_ = dlopen(lib.c_str(), RTLD_NOW);
    ASSERT_NE(handle_, nullptr) << dlerror();
    setup_ = (fake_camera_setup_fn)dlsym(handle_, "fake_camera_setup");
    journal_ = (fake_camera_journal_fn)dlsym(handle_, "fake_camera_journal");
    frames_ = (fake_camera_frames_fn)dlsym(handle_, "fake_camera_frames");
    reset_ = (fake_camera_reset_fn)dlsym(handle_, "fake_camera_reset");
    ASSERT_TRUE(setup_ && journal_ && frames_ && reset_);
    // Clears what an earlier user of the library may have left, before the default behaviour is
    // set. The first argument of setup_ is the result that init will give.
    reset_();
    setup_(0, 0, 0, 3, 0);
    for (const char* node : {FLASH_NODE}) phone.root.write(node, "");
  }
  void TearDown() override {
    // Null when dlopen() failed: the ASSERT in SetUp() ends the set-up, but TearDown() still runs.
    if (handle_ != nullptr) dlclose(handle_);
    ItemTest::TearDown();
  }
  void install(const char* built, const char* as) {
    std::string from = std::string(FAKE_CAMERA_DIR) + "/" + built;
    std::string to = phone.root.host(std::string("/vendor/lib/hw/") + as);
    FILE* in = fopen(from.c_str(), "rb");
    ASSERT_NE(in, nullptr) << from;
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), in)) > 0) bytes.append(buf, n);
    fclose(in);
    // Opening with "wb" truncates the file in place, and a process that has the library mapped
    // could then crash on its pages; hence the return before the open.
    if (access(to.c_str(), F_OK) == 0) return;  // kept: it may be loaded
    FILE* out = fopen(to.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
  }
  // The board name the property store gives (read-only properties are
  // rewritten in the store file itself).
  void set_board(const std::string& name) {
    std::string props;
    if (access(phone.root.host("/host/properties").c_str(), F_OK) == 0)
      props = phone.root.read("/host/properties");
    std::string kept;
    size_t at = 0;
    while (at < props.size()) {
      size_t end = props.find('\n', at);
      // A last line without a newline runs to the end of the text; at then becomes size + 1 and
      // the loop ends.
      if (end == std::string::npos) end = props.size();
      std::string line = props.substr(at, end - at);
      // rfind() with position 0 is a prefix test. The old board line and empty lines are dropped
      // and the rest is kept, so repeated calls leave a single board line at the end of the store.
      if (!line.empty() && line.rfind("ro.board.platform=", 0) != 0)
        kept += line + "\n";
      at = end + 1;
    }
    phone.root.write("/host/properties",
                     kept + "ro.board.platform=" + name + "\n");
  }
  // Reading does not empty the journal: the capture test polls it and later still finds the
  // earlier calls in it.
  std::string journal() {
    char buf[4096];
    journal_(buf, sizeof(buf));
    return buf;
  }
  // Runs `item` until `frames` frames were delivered, then answers `key`.
  int preview(test_start_fn item, int frames, int key) {
    auto run = start(item);
    // The order matters: the key goes in after the item waits for one and the frames have arrived,
    // so the picture is on the screen when the item ends.
    EXPECT_TRUE(await_key_wait());
    EXPECT_TRUE(eventually([&] { return frames_() >= frames; }));
    press(key);
    return finish(run);
  }
  // The four quadrants of the preview area as shown.
  std::vector<uint32_t> quadrants() {
    // One point well inside each quarter of the 720 x 960 preview, whose middle lies at 360 and
    // 480: x is 100 or 620, y is 100 or 860 below the title.
    int top = ui_geo.title_height + 100, bottom = ui_geo.title_height + 860;
    return {shown(100, top), shown(620, top), shown(100, bottom),
            shown(620, bottom)};
  }

  // This reference keeps the library and its journal loaded after the tested code has closed its
  // own handle; the function pointers below are valid only as long as it is open.
  void* handle_ = nullptr;
  fake_camera_setup_fn setup_ = nullptr;
  fake_camera_journal_fn journal_ = nullptr;
  fake_camera_frames_fn frames_ = nullptr;
  fake_camera_reset_fn reset_ = nullptr;
};

TEST_F(CameraTest, EachCameraShowsThePatternTurnedItsWay) {
  struct orient_case {
    const char* what;
    test_start_fn item;
    int id;
    int case_id;
    std::vector<uint32_t> shown;  // top left, top right, bottom left, right
  };
  // All four follow from one pattern, red green over blue white. Turned by 90 it reads green white
  // over red blue, turned by 270 blue red over white green. The front camera's row is the 90
  // degree result with left and right exchanged.
  const orient_case cases[] = {
      {"back: 270", test_bcamera_start, 0, 7, {kBlue, kRed, kWhite, kGreen}},
      {"front: 90, mirrored",
       test_fcamera_start,
       1,
       6,
       {kWhite, kGreen, kBlue, kRed}},
      {"rear auxiliary: 270",
       test_acamera_start,
       2,
       50,
       {kBlue, kRed, kWhite, kGreen}},
      {"front auxiliary: 90",
       test_facamera_start,
       3,
       49,
       {kGreen, kWhite, kRed, kBlue}},
  };
  for (const orient_case& c : cases) {
    // Empties the journal, so that the comparison below sees the calls of this camera alone.
    reset_();
    setup_(0, 0, 0, 3, 0);
    EXPECT_EQ(preview(c.item, 3, KEY_CODE_VOLUMEDOWN), 1) << c.what;
    EXPECT_EQ(quadrants(), c.shown) << c.what;
    EXPECT_EQ(phone_verdict(c.case_id), 1) << c.what;
    EXPECT_EQ(journal(),
              "init " + std::to_string(c.id) + " 720 960 4\ndeinit\nclose\n")
        << c.what;
  }
  // Results are not reset inside the loop, so the value stored during the first case is still
  // there after the other three.
  EXPECT_EQ(phone_verdict(8), 1) << "the back camera's verdict is the flash's";
}

TEST_F(CameraTest, CaptureRestartsThePreviewUntilPassOrFail) {
  auto run = start(test_bcamera_start);
  EXPECT_TRUE(await_key_wait());
  press(KEY_VIR_NEXT_PAGE);  // "拍照"
  EXPECT_TRUE(await_key_wait()) << "the preview runs again";
  // Polled, because the item runs beside the test and its second init may come a little later than
  // its key wait.
  EXPECT_TRUE(eventually([&] {
    return journal() == "init 0 720 960 4\ndeinit\ninit 0 720 960 4\n";
  })) << journal();
  press(KEY_CODE_POWER);
  EXPECT_EQ(finish(run), 2);
  // Two init and deinit pairs but one close: the library stays open while the preview restarts.
  EXPECT_EQ(journal(),
            "init 0 720 960 4\ndeinit\ninit 0 720 960 4\ndeinit\nclose\n");
  EXPECT_EQ(phone_verdict(7), 2);
  EXPECT_EQ(phone_verdict(8), 2);
  EXPECT_FALSE(texts_of(node_writes(), FLASH_NODE).empty()) << "flash ran";
}

TEST_F(CameraTest, MissingLibraryOrHookOrPreviewFailsWithoutAnOperator) {
  struct fail_case {
    const char* what;
    const char* board;
    int init_result;
    std::string journal;
  };
  // The first three never reach a hook, so the journal stays empty. In the last one init itself
  // refuses, and the library is closed without a deinit, since no preview was running.
  const fail_case cases[] = {
      {"no library", "nolib", 0, ""},
      {"not a plain name", "../hw/camera.simboard", 0, ""},
      {"a hook missing", "nodeinit", 0, ""},
      {"preview refused", "simboard", -3, "init 1 720 960 4\nclose\n"},
  };
  for (const fail_case& c : cases) {
    reset_();
    setup_(c.init_result, 0, 0, 3, 0);
    set_board(c.board);
    auto run = start(test_fcamera_start);
    // No key is pressed in this loop; the item has to end by itself for finish() to return.
    EXPECT_EQ(finish(run), 2) << c.what;
    EXPECT_EQ(phone_verdict(6), 2) << c.what;
    EXPECT_EQ(journal(), c.journal) << c.what;
  }
  set_board("nolib");
  // Called directly because the item reports 2 for both causes, while the return value tells them
  // apart.
  EXPECT_EQ(camera_test_init(), CAMERA_LIB_MISSING);
  set_board("nodeinit");
  EXPECT_EQ(camera_test_init(), CAMERA_HOOK_MISSING);
}

TEST_F(CameraTest, AFrameLargerThanTheScreenIsDropped) {
  setup_(0, 2000, 2000, 2, 0);
  // The key is sent after two frames were delivered, so the picture is missing because the frames
  // were dropped and not because they were late. Dropping them does not fail the item.
  EXPECT_EQ(preview(test_acamera_start, 2, KEY_CODE_VOLUMEDOWN), 1);
  for (uint32_t c : quadrants()) {
    EXPECT_NE(c, kRed);
    EXPECT_NE(c, kGreen);
    EXPECT_NE(c, kBlue);
  }
}

}  // namespace
