// The keypad, LCD, camera, memory-card and SIM commands through the
// dispatcher, with their exact reply bytes: keys pressed at the program's
// key waits, the screen on a memory display, the camera library built for
// tests installed under the phone root, shell commands journalled and the
// modem's answers scripted.
#include <dlfcn.h>
#include <string.h>

#include <gtest/gtest.h>

#include <cutils/properties.h>

#include <sstream>
#include <string>
#include <vector>

#include "autotest_hooks.h"
#include "camera_lib.h"
#include "command_support.h"
#include "graphics_testing.h"
#include "key_input.h"
#include "log_sink.h"
#include "memory_backend.h"
#include "platform/command_runner.h"
#include "platform/root_files.h"
#include "scratch_root.h"
#include "screen.h"
#include "sleeper.h"
#include "tcard_sim.h"
#include "verdicts.h"

namespace {

const int kW = 240, kH = 320;
// The key reply has six bytes: two of 0xFF, the key code with its high byte first, and two zeros.
// Code 0 means no key; 0x1F4 would fill the middle as 0x01, 0xF4.
const std::vector<int> kNoKey = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};

void no_sleep(long) {}

// The shell commands journalled so far, in order.
std::vector<std::string> commands(const ScratchRoot& root) {
  std::vector<std::string> out;
  std::istringstream in(root.read("/host/journal"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("command: ", 0) == 0) out.push_back(line.substr(9));
  return out;
}

class BoardCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    gr_testing_reset();
    brim::screen_testing_reset();
    memory_backend_setup(&mem_, kW, kH, 0, 2);
    brim::screen_testing_backend(&mem_.base);
    brim_set_sleeper(no_sleep);
    key_queue_reset();
    key_input_reset();
    skd_reset();
    camera_cmd_reset();
    test_table_clear();
    test_register_builtins();
  }
  void TearDown() override {
    keys_.wait();
    phone_command_set_handler(nullptr);
    brim_set_sleeper(nullptr);
    // The screen code was given a pointer into mem_, which ends with the fixture, so the pointer
    // is withdrawn first.
    brim::screen_testing_backend(nullptr);
    gr_testing_reset();
    key_input_reset();
    key_queue_reset();
    camera_cmd_reset();
  }
  ScratchRoot root_;
  LogSink log_;
  memory_backend mem_;
  KeyPresser keys_;
};

TEST_F(BoardCommands, KeypadOpensReportsTheQueuedKeyAndCloses) {
  EXPECT_EQ(run_cmd(1, {2}).bytes, kNoKey) << "input not open";
  EXPECT_EQ(run_cmd(1, {1}).count, 0);
  EXPECT_TRUE(input_is_open());
  EXPECT_EQ(run_cmd(1, {2}).bytes, kNoKey) << "nothing queued";
  key_queue_push(114);
  CmdReply r = run_cmd(1, {2});
  EXPECT_EQ(r.count, 6);
  EXPECT_EQ(r.bytes, (std::vector<int>{0xFF, 0xFF, 0x00, 0x72, 0x00, 0x00}));
  key_queue_push(0x1F4);  // a code above one byte
  EXPECT_EQ(run_cmd(1, {2}).bytes,
            (std::vector<int>{0xFF, 0xFF, 0x01, 0xF4, 0x00, 0x00}));
  EXPECT_EQ(run_cmd(1, {3}).count, 0);
  EXPECT_FALSE(input_is_open());
  // The key is queued while the input is closed, and the answer is still the one for no key: an
  // open input is required as well as a waiting code.
  key_queue_push(114);
  EXPECT_EQ(run_cmd(1, {2}).bytes, kNoKey) << "closed again";
  // An unknown keypad step is answered with 0, whereas an unknown LCD step fails with -1.
  EXPECT_EQ(run_cmd(1, {9}).count, 0);
}

TEST_F(BoardCommands, LcdSequenceAndBlackScreen) {
  EXPECT_EQ(run_cmd(2, {17}).count, 0);
  std::vector<uint32_t> firsts = memory_backend_first_pixels(&mem_);
  // Guards the end() - 5 below. Just the last five frames are compared, so frames presented before
  // the colour sequence do not matter.
  ASSERT_GE(firsts.size(), 5u);
  std::vector<uint32_t> last5(firsts.end() - 5, firsts.end());
  EXPECT_EQ(last5, (std::vector<uint32_t>{0xFFFFFF, 0x000000, 0xFF0000,
                                          0x00FF00, 0x0000FF}));
  EXPECT_EQ(run_cmd(2, {18}).count, 0);
  // The far corner, pixel (239, 319), shows that the black fill reaches the last row and column.
  EXPECT_EQ(memory_backend_presented_rgb(&mem_, kW - 1, kH - 1), 0x000000u);
  EXPECT_TRUE(log_.has("test_lcd_uinit"));
  EXPECT_EQ(run_cmd(2, {0x99}).count, -1);
}

TEST_F(BoardCommands, LcdOneColour) {
  // Indexes 0 to 4 are white, red, green, blue and black, which is not the order of the full
  // sequence, where black comes second. Index 7 lies past them and gives 0x21101C.
  struct {
    int colour;
    uint32_t rgb;
  } cases[] = {{0, 0xFFFFFF}, {1, 0xFF0000}, {2, 0x00FF00},
               {3, 0x0000FF}, {4, 0x000000}, {7, 0x21101C}};
  for (const auto& c : cases) {
    EXPECT_EQ(run_cmd(2, {33, c.colour}).count, 0) << c.colour;
    EXPECT_EQ(memory_backend_presented_rgb(&mem_, kW / 2, kH / 2), c.rgb)
        << c.colour;
    EXPECT_TRUE(log_.has("data[1] = " + std::to_string(c.colour)));
  }
}

TEST_F(BoardCommands, JudgedLcdWaitsForAVerdictKey) {
  struct {
    // Keys are pressed in this order. 103 and 158 give no verdict, so the command must go on
    // waiting until 115, 114 or 116 arrives.
    std::vector<int> keys;
    int verdict;
    const char* text;
  } cases[] = {
      {{103, 115}, 2, "testLcd pressed vol up test again"},
      {{114}, 0, "testLcd pressed vol down pass"},
      {{158, 116}, 1, "testLcd pressed power fail"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, since the closing message is the same in all three and must come from
    // the current run.
    log_.clear();
    keys_.press(c.keys);
    CmdReply r = run_cmd(2, {32});
    keys_.wait();
    // The verdict is not part of the reply: the count is 0 and the result is left in skd.skd_lcd.
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(skd.skd_lcd, c.verdict) << c.text;
    EXPECT_TRUE(log_.has(c.text));
    EXPECT_TRUE(log_.has("testLcd close........."));
    EXPECT_FALSE(input_is_open());
    EXPECT_EQ(memory_backend_presented_rgb(&mem_, 1, 1), 0x000000u)
        << "ends on the black screen";
  }
}

// The camera library of the simulated phone, installed under the root as
// the board's library, with its test controls.
class Camera : public BoardCommands {
 protected:
  void SetUp() override {
    BoardCommands::SetUp();
    root_.mkdirs("/vendor/lib/hw");
    // Makes the library lookup try camera.testboard.so, the name under which install puts its
    // copy.
    property_set("ro.board.platform", "testboard");
  }
  void install(const char* built = "fake_camera.so") {
    std::string to = root_.host("/vendor/lib/hw/camera.testboard.so");
    ASSERT_TRUE(copy_file(std::string(FAKE_CAMERA_DIR) + "/" + built, to));
    // Loading a file that is already loaded gives the same object, so the test's controls act on
    // the state of the very library the program loads from this path. The handle stays open, which
    // keeps the function pointers below valid.
    void* lib = dlopen(to.c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    setup_ =
        (fake_autotest_camera_setup_fn)dlsym(lib, "fake_autotest_camera_setup");
    sensor_ = (fake_autotest_camera_sensor_fn)dlsym(
        lib, "fake_autotest_camera_sensor");
    pattern_ = (fake_autotest_camera_pattern_fn)dlsym(
        lib, "fake_autotest_camera_pattern");
    ASSERT_TRUE(setup_ && sensor_ && pattern_);
    // The arguments are the results of the init, read and deinit hooks, the number of image bytes,
    // and whether the frame is the library's own. With -1 bytes the image fills the whole reply.
    setup_(0, 0, 0, -1, 0);
  }
  // The expected reply: n bytes of the library's pattern, then zeros up to CAM_REPLY_SIZE, because
  // the reply has its full size however short the image is.
  std::vector<int> frame(int n, int own) {
    std::vector<int> bytes;
    for (int i = 0; i < CAM_REPLY_SIZE; i++)
      bytes.push_back(i < n ? pattern_(i, own) : 0);
    return bytes;
  }
  fake_autotest_camera_setup_fn setup_ = nullptr;
  fake_autotest_camera_sensor_fn sensor_ = nullptr;
  fake_autotest_camera_pattern_fn pattern_ = nullptr;
};

TEST_F(Camera, SensorInitReadAndDeinit) {
  install();
  for (int cmd : {5, 6}) {
    // Step 4 chooses the sensor, and the library's value is checked after init, step 1. The choice
    // lasts until deinit, so the second init further down runs with sensor 0 again.
    EXPECT_EQ(run_cmd(cmd, {4, 1}).count, 0);
    EXPECT_EQ(run_cmd(cmd, {1}).count, 0);
    EXPECT_EQ(sensor_(), 1) << cmd;
    CmdReply r = run_cmd(cmd, {2});
    EXPECT_EQ(r.count, CAM_REPLY_SIZE);
    EXPECT_EQ(r.bytes, frame(CAM_REPLY_SIZE, 0));
    EXPECT_TRUE(log_.has("testmipiCamParal  rec_image_size = 614400"));
    EXPECT_EQ(run_cmd(cmd, {3}).count, 0);
    EXPECT_EQ(run_cmd(cmd, {1}).count, 0);
    EXPECT_EQ(sensor_(), 0) << "deinit forgets the sensor";
    EXPECT_EQ(run_cmd(cmd, {9}).count, 0);
  }
  EXPECT_TRUE(log_.has("path =/vendor/lib/hw/camera.testboard.so"));
  EXPECT_TRUE(log_.has("eng_tst_camera_deinit."));
}

TEST_F(Camera, AFrameOfTheLibrarysOwnIsCopiedNotFreed) {
  install();
  ASSERT_EQ(run_cmd(5, {1}).count, 0);
  setup_(0, 0, 0, 100, 1);  // its own frame, 100 bytes of image
  CmdReply r = run_cmd(5, {2});
  EXPECT_EQ(r.count, CAM_REPLY_SIZE);
  EXPECT_EQ(r.bytes, frame(100, 1)) << "zeros past the image";
  // A shorter image after a longer one: 10 pattern bytes and then zeros, so nothing of the
  // previous 100 bytes may remain in the reply.
  setup_(0, 0, 0, 10, 0);
  EXPECT_EQ(run_cmd(5, {2}).bytes, frame(10, 0));
}

TEST_F(Camera, FailingHooksFailTheCommand) {
  install();
  struct {
    const char* what;
    int init, read, deinit;
    std::vector<int> data;
  } cases[] = {
      {"init", -1, 0, 0, {1}},
      {"read", 0, -5, 0, {2}},
      {"deinit", 0, 0, -1, {3}},
  };
  for (const auto& c : cases) {
    // Each case starts from a working init, so the hook made to fail next is the one reason for
    // the -1. The hooks are set back afterwards, or this check would stop the next case.
    ASSERT_EQ(run_cmd(5, {1}).count, 0);
    setup_(c.init, c.read, c.deinit, -1, 0);
    EXPECT_EQ(run_cmd(5, c.data).count, -1) << c.what;
    setup_(0, 0, 0, -1, 0);
  }
  setup_(0, 0, -1, -1, 0);
  // A judged step reports the failing deinit as a reply byte of 1, not as a count of -1.
  EXPECT_EQ(run_cmd(5, {32, 3}).bytes, std::vector<int>{1});
}

TEST_F(Camera, NoLibraryOrAMissingHookFailsWithoutCalling) {
  // Nothing installed: the default path, and no hook is ever called.
  for (std::vector<int> data :
       {std::vector<int>{2}, std::vector<int>{3}, std::vector<int>{1}}) {
    // Read and deinit come before init here, so they run without any library having been loaded
    // and must fail by themselves.
    EXPECT_EQ(run_cmd(5, data).count, -1) << data[0];
  }
  EXPECT_TRUE(log_.has("path =/system/lib/hw/camera.default.so"));
  EXPECT_TRUE(log_.has("load:module=/system/lib/hw/camera.default.so"));
  EXPECT_EQ(run_cmd(5, {32, 1}).bytes, std::vector<int>{1});
  install("fake_camera_nodeinit.so");
  EXPECT_EQ(run_cmd(5, {1}).count, -1);
  EXPECT_TRUE(log_.has("eng_tst_camera_init is null"));
  EXPECT_EQ(run_cmd(5, {3}).count, -1);
  // A judged step without usable hooks still replies with one byte, 1 for failed, where the plain
  // steps above give -1.
  EXPECT_EQ(run_cmd(5, {32, 0}).bytes, std::vector<int>{1});
}

TEST_F(Camera, JudgedStep) {
  install();
  // Opened by hand to show which judged step closes the input: steps 1 and 0 leave it open, step 3
  // closes it.
  inputOpen();
  EXPECT_EQ(run_cmd(6, {32, 1}).bytes, std::vector<int>{0});
  EXPECT_TRUE(log_.has("testCamParal test camera 1"));
  EXPECT_EQ(run_cmd(6, {32, 0}).bytes, std::vector<int>{0});
  EXPECT_TRUE(log_.has("testCamParal test camera 0"));
  EXPECT_TRUE(input_is_open());
  EXPECT_EQ(run_cmd(6, {32, 3}).bytes, std::vector<int>{0});
  EXPECT_TRUE(log_.has("testCamParal close........."));
  EXPECT_FALSE(input_is_open());
}

TEST(CameraPath, PropertiesInOrderVendorBeforeSystemThenTheDefault) {
  // Both folders are tried for one property before the next property is looked at. With hw and pb
  // set, camera.hw.so in the system folder wins over camera.pb.so in the vendor folder. When hw is
  // in both folders, the vendor's is taken.
  struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> props;
    std::vector<const char*> files;
    const char* path;
  } cases[] = {
      {"nothing", {}, {}, "/system/lib/hw/camera.default.so"},
      {"vendor default",
       {},
       {"/vendor/lib/hw/camera.default.so"},
       "/vendor/lib/hw/camera.default.so"},
      {"a property without a library",
       {{"ro.hardware", "hw"}},
       {"/system/lib/hw/camera.default.so"},
       "/system/lib/hw/camera.default.so"},
      {"vendor before system",
       {{"ro.hardware", "hw"}},
       {"/system/lib/hw/camera.hw.so", "/vendor/lib/hw/camera.hw.so"},
       "/vendor/lib/hw/camera.hw.so"},
      {"an earlier property before the vendor folder",
       {{"ro.hardware", "hw"}, {"ro.product.board", "pb"}},
       {"/system/lib/hw/camera.hw.so", "/vendor/lib/hw/camera.pb.so"},
       "/system/lib/hw/camera.hw.so"},
      {"the last property",
       {{"ro.hardware", "hw"}, {"ro.board.platform", "bp"}, {"ro.arch", "ar"}},
       {"/vendor/lib/hw/camera.ar.so", "/vendor/lib/hw/camera.default.so"},
       "/vendor/lib/hw/camera.ar.so"},
  };
  for (const auto& c : cases) {
    // A new root for each case, so that a library written for one case is not found by the next.
    ScratchRoot root;
    for (const auto& p : c.props) property_set(p.first, p.second);
    for (const char* f : c.files) root.write(f, "lib");
    char path[CAM_LIB_PATH_SIZE];
    // The result is 0 even in the first case, where no library exists at all: success means that a
    // path was filled in, not that the file is there.
    EXPECT_EQ(find_cam_lib_path(path, sizeof path), 0);
    EXPECT_STREQ(path, c.path) << c.what;
  }
}

// Plays the shell's mkdir by making the folder under the root.
int mkdir_runs(const char* command, char*, size_t) {
  const char kMkdir[] = "mkdir ";
  // Everything after "mkdir " is taken as the path, so this works for a command with a single
  // folder and no options.
  if (strncmp(command, kMkdir, strlen(kMkdir)) == 0)
    phone_mkdir(command + strlen(kMkdir), 0755);
  return -2;
}

TEST_F(BoardCommands, MemoryCard) {
  // The table names another device than the one that was mounted, so the card has to be recognised
  // by its mount point.
  const std::string kLine =
      "/dev/block/vold/public:179,65 /mnt/media_rw/bbat_sd vfat rw 0 0\n";
  const std::string kMount =
      "mount -t vfat /dev/block/mmcblk1p1 /mnt/media_rw/bbat_sd";
  const std::string kUmount = "umount /mnt/media_rw/bbat_sd";
  const std::string kMkdir = "mkdir /mnt/media_rw/bbat_sd";
  struct {
    const char* what;
    // The card's device file, the mount folder existing beforehand, and whether the shell's mkdir
    // has an effect. With no folder and no effect, mkdir is issued nine times, and mount and
    // umount are still run after that.
    bool card, mount_point, mkdir_works;
    std::string mounts;  // "-": no mount table
    int count;
    std::vector<std::string> commands;
  } cases[] = {
      {"no card", false, true, true, kLine, -1, {}},
      {"mounted, folder made",
       true,
       false,
       true,
       kLine,
       0,
       {kMkdir, kMount, kUmount}},
      {"mounted, folder there",
       true,
       true,
       true,
       "rootfs / rootfs ro 0 0\n" + kLine,
       0,
       {kMount, kUmount}},
      {"the folder never comes",
       true,
       false,
       false,
       "",
       -1,
       {kMkdir, kMkdir, kMkdir, kMkdir, kMkdir, kMkdir, kMkdir, kMkdir, kMkdir,
        kMount, kUmount}},
      {"not in the table",
       true,
       true,
       true,
       "/dev/block/mmcblk0p1 /data ext4 rw 0 0\nshort line\n",
       -1,
       {kMount, kUmount}},
      {"no table: unmounted all the same",
       true,
       true,
       true,
       "-",
       -1,
       {kMount, kUmount}},
  };
  for (const auto& c : cases) {
    // Hides the fixture's root with a new one, so that a folder made in one case is missing again
    // in the next and the journal holds the commands of this case alone.
    ScratchRoot root;
    if (c.card) root.write(TCARD_DEVICE, "");
    if (c.mount_point) root.mkdirs(TCARD_MOUNT_POINT);
    // The parent folder must exist, since mkdir makes just the last part of a path.
    root.mkdirs("/mnt/media_rw");
    if (c.mounts != "-") root.write("/proc/mounts", c.mounts);
    phone_command_set_handler(c.mkdir_works ? mkdir_runs : nullptr);
    // The command answers 0 for a mounted card. A card not found in the table and a table that
    // cannot be read both come out as -1.
    EXPECT_EQ(run_cmd(8, {}).count, c.count) << c.what;
    EXPECT_EQ(commands(root), c.commands) << c.what;
  }
  EXPECT_TRUE(
      log_.has("Error opening /proc/mounts (No such file or directory)"));
  EXPECT_TRUE(log_.has("TCard has no exist!!!!"));
  EXPECT_TRUE(
      log_.has("dev = /dev/block/vold/public:179,65, mount = "
               "/mnt/media_rw/bbat_sd,sd_format_name = vfat"));
}

TEST_F(BoardCommands, SimAnswersItsEuiccQuery) {
  struct {
    const char* what;
    int sim;
    // Each line has three fields separated by tabs: the SIM number, the command and the modem's
    // answer. The doubled backslashes put the characters \r\n into the file as text, not as line
    // ends.
    std::string script;  // the responses file; "" for none
    int count;
  } cases[] = {
      {"eUICC 0", 0, "0\tAT+EUICC?\t+EUICC: 0\\r\\nOK", 0},
      {"eUICC 1", 0, "0\tAT+EUICC?\t+EUICC: 1\\r\\nOK", -1},
      {"the other SIM's answer", 1,
       "0\tAT+EUICC?\t+EUICC: 1\n1\tAT+EUICC?\t+EUICC: 0", 0},
      {"no EUICC", 0, "0\tAT+EUICC?\tOK", -1},
      {"no digit after EUICC", 0, "0\tAT+EUICC?\t+EUICC:", -1},
      {"a digit before EUICC only", 0, "0\tAT+EUICC?\t0 +EUICC: x", -1},
      {"a full buffer without terminator", 0,
       "0\tAT+EUICC?\t" + std::string(60, 'x') + "+EUICC: 0" +
           std::string(100, 'y'),
       0},
      {"not sent (no answer scripted for the SIM)", 2,
       "0\tAT+EUICC?\t+EUICC: 0", -1},
  };
  // The long answer has 60 + 9 + 100 = 169 characters, more than the 128 of SIM_RESP_SIZE, so it
  // fills the buffer without a terminator. Its digit is at index 68 and is still found. A digit
  // standing before EUICC does not count, because the search starts after that word.
  for (const auto& c : cases) {
    ScratchRoot root;
    log_.clear();
    root.write("/host/quorix/responses", c.script + "\n");
    EXPECT_EQ(run_cmd(9, {c.sim}).count, c.count) << c.what;
    // The query must be journalled in each case, also for SIM 2, which has no scripted answer: the
    // failure comes after the attempt to send.
    EXPECT_NE(root.read("/host/journal")
                  .find("at: " + std::to_string(c.sim) + " AT+EUICC?"),
              std::string::npos)
        << c.what;
    EXPECT_TRUE(log_.has("simCheck: ret = " + std::to_string(c.count)));
  }
  // The log was cleared at the start of the last case, so this message belongs to SIM 2.
  EXPECT_TRUE(log_.has("send the command fail"));
}

}  // namespace
