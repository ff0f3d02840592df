// Touch virtual keys: event sequences of both multi-touch protocols, the
// key areas, and the virtual-key descriptions of the board file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <linux/input.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/key_queue.h"
#include "common/ui_geometry.h"
#include "config_file.h"
#include "devices/device_seam.h"
#include "devices/sim_input.h"
#include "scratch_root.h"
#include "touch_keys.h"

namespace {

// 720 x 1280: title bar 118, menu rows of 79 from y 118, 12 rows a page,
// buttons of 180 x 144 along the bottom (centre y 1208).
class TouchKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_geometry_set(720, 1280);
    config_reset();
    touch_reset();
    ui_clear_key_queue();
    root_.mkdirs("/dev/input");
  }
  void TearDown() override {
    for (int fd : fds_) phone_dev_close(fd);
    for (sim_input_device* d : devs_) sim_input_destroy(d);
    touch_reset();
    ui_clear_key_queue();
  }

  // A touch device whose axes map 1:1 onto the screen, opened for reading.
  int open_device(unsigned number, const char* name = "sim-touch",
                  int max_x = 720, int max_y = 1280, int min_x = 0) {
    const sim_input_axis axes[] = {{ABS_MT_POSITION_X, min_x, max_x},
                                   {ABS_MT_POSITION_Y, 0, max_y}};
    sim_input_device* dev = sim_input_create(number, name, axes, 2);
    EXPECT_NE(dev, nullptr);
    devs_.push_back(dev);
    std::string node = "/dev/input/event" + std::to_string(number);
    int fd = phone_dev_open(node.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    fds_.push_back(fd);
    return fd;
  }

  ScratchRoot root_;
  std::vector<int> fds_;
  std::vector<sim_input_device*> devs_;
};

struct ev3 {
  int type, code, value;
};

// Feeds the events; returns the key code of the first event rewritten into
// a key press (value 2), or 0 when none was.
int feed(int fd, const std::vector<ev3>& events) {
  int key = 0;
  for (const ev3& e : events) {
    struct input_event ev = {};
    ev.type = (unsigned short)e.type;
    ev.code = (unsigned short)e.code;
    ev.value = e.value;
    touch_handle_input(fd, &ev);
    if (ev.type == EV_KEY && key == 0) {
      EXPECT_EQ(ev.value, 2);
      key = ev.code;
    }
  }
  return key;
}

std::vector<ev3> press_b(int x, int y) {
  return {{EV_ABS, ABS_MT_SLOT, 0},
          {EV_ABS, ABS_MT_TRACKING_ID, 7},
          {EV_ABS, ABS_MT_POSITION_X, x},
          {EV_ABS, ABS_MT_POSITION_Y, y},
          {EV_SYN, SYN_REPORT, 0}};
}
std::vector<ev3> move_b(int x, int y) {
  return {{EV_ABS, ABS_MT_POSITION_X, x},
          {EV_ABS, ABS_MT_POSITION_Y, y},
          {EV_SYN, SYN_REPORT, 0}};
}
std::vector<ev3> lift_b() {
  return {{EV_ABS, ABS_MT_TRACKING_ID, -1}, {EV_SYN, SYN_REPORT, 0}};
}
std::vector<ev3> press_a(int x, int y) {
  return {{EV_ABS, ABS_MT_POSITION_X, x},
          {EV_ABS, ABS_MT_POSITION_Y, y},
          {EV_SYN, SYN_MT_REPORT, 0},
          {EV_SYN, SYN_REPORT, 0}};
}
std::vector<ev3> lift_a() {
  return {{EV_SYN, SYN_MT_REPORT, 0}, {EV_SYN, SYN_REPORT, 0}};
}

struct touch_case {
  const char* what;
  int x, y;            // where the finger goes down
  int lift_x, lift_y;  // where it is lifted (after moving there)
  int key;             // expected key, 0 for none
};

const touch_case kTouches[] = {
    {"second menu row", 360, 236, 360, 236, 2},
    {"first row just under the title bar", 10, 119, 10, 119, 1},
    {"twelfth row", 700, 1026, 700, 1026, 12},
    {"title bar", 360, 50, 360, 50, 0},
    {"exactly on the title bar's edge", 360, 118, 360, 118, 0},
    {"between the first and second rows", 360, 196, 360, 196, 0},
    {"left button", 90, 1208, 90, 1208, 105},
    {"right button", 630, 1208, 630, 1208, 106},
    {"middle button, shown or not", 360, 1208, 360, 1208, 107},
    {"under the rows, above the buttons", 360, 1100, 360, 1100, 0},
    {"only the lift position counts", 360, 157, 360, 315, 3},
    {"a swipe off the rows", 360, 157, 360, 50, 0},
};

TEST_F(TouchKeys, ReleasesOfBothProtocols) {
  int fd = open_device(0);
  for (const touch_case& c : kTouches) {
    for (int protocol_b = 0; protocol_b <= 1; protocol_b++) {
      auto press = protocol_b ? press_b(c.x, c.y) : press_a(c.x, c.y);
      auto move =
          protocol_b ? move_b(c.lift_x, c.lift_y) : press_a(c.lift_x, c.lift_y);
      auto lift = protocol_b ? lift_b() : lift_a();
      EXPECT_EQ(feed(fd, press), 0) << c.what << " (down)";
      EXPECT_EQ(feed(fd, move), 0) << c.what << " (movement gives no key)";
      EXPECT_EQ(feed(fd, lift), c.key)
          << c.what << (protocol_b ? " protocol B" : " protocol A");
      EXPECT_EQ(touch_device_of(fd)->touch_down, 0) << c.what;
    }
  }
}

TEST_F(TouchKeys, ReleaseDropsQueuedKeys) {
  int fd = open_device(0);
  feed(fd, press_b(360, 236));
  key_queue_push(114);
  key_queue_push(116);
  EXPECT_EQ(feed(fd, lift_b()), 2);
  EXPECT_EQ(key_queue.count, 0);
  // A lift outside every key empties the queue too.
  feed(fd, press_b(360, 50));
  key_queue_push(114);
  EXPECT_EQ(feed(fd, lift_b()), 0);
  EXPECT_EQ(key_queue.count, 0);
}

TEST_F(TouchKeys, DevicesWithoutBothRangesAndANinthDeviceAreIgnored) {
  int flat_x = open_device(0, "flat-x", 0, 1280);
  int flat_y = open_device(1, "flat-y", 720, 0);
  std::vector<int> fds;
  for (unsigned n = 2; n < 10; n++) fds.push_back(open_device(n));
  for (int fd : {flat_x, flat_y}) {
    feed(fd, press_b(360, 236));
    EXPECT_EQ(feed(fd, lift_b()), 0);
    EXPECT_EQ(touch_device_of(fd)->is_touch, 0);
  }
  // Records 3..8 are taken by the first six touch devices; the next two
  // (the ninth and tenth device) get none.
  for (size_t i = 0; i < fds.size(); i++) {
    feed(fds[i], press_b(360, 236));
    int key = feed(fds[i], lift_b());
    if (i < 6) {
      EXPECT_EQ(key, 2) << i;
    } else {
      EXPECT_EQ(key, 0) << i;
      EXPECT_EQ(touch_device_of(fds[i]), nullptr) << i;
    }
  }
}

TEST_F(TouchKeys, ScalesPositionsByTheAxisRange) {
  // A panel reporting 0..1440 x 0..2560 on a 720 x 1280 screen.
  int fd = open_device(0, "hires", 1440, 2560);
  feed(fd, press_b(720, 472));
  EXPECT_EQ(feed(fd, lift_b()), 2);
}

std::string board_keys(int n, int first_code = 200) {
  std::string text = "# board keys\n";
  for (int i = 0; i < n; i++)
    text += "0x01:" + std::to_string(first_code + i) + ":360:50:700:100\n";
  return text;
}

TEST_F(TouchKeys, BoardKeysComeFirstWhenTheMenuKeyIsConfigured) {
  struct board_case {
    const char* what;
    bool menu_key;
    const char* device_name;
    std::string file;  // "" for no file
    int count;         // keys of the device
    int title_key;     // lift on the title bar
    int row_key;       // lift on row 2
    int left_key;      // lift on the left button
  };
  const board_case cases[] = {
      {"no Menu key line: generated keys only", false, "touch0", board_keys(1),
       15, 0, 2, 105},
      {"one board key", true, "touch0", board_keys(1), 16, 200, 2, 105},
      {"comments and other groups are skipped", true, "touch0",
       "#0x01:1:360:236:700:79\n0x02:99:360:50:700:100\n0x01:201:360:50:700:"
       "100\n",
       16, 201, 2, 105},
      {"two keys on one line", true, "touch0",
       "0x01:201:10:10:4:4:0x01:202:360:50:700:100\n", 17, 202, 2, 105},
      {"31 board keys leave room for button 105 only", true, "touch0",
       board_keys(31), 32, 200, 0, 105},
      {"32 board keys leave no room", true, "touch0", board_keys(32), 32, 200,
       0, 0},
      {"missing board file", true, "touch0", "", 15, 0, 2, 105},
      {"a device name that is no plain file name", true, "..", board_keys(1),
       15, 0, 2, 105},
  };
  unsigned number = 0;
  for (const board_case& c : cases) {
    touch_reset();
    config_reset();
    if (c.menu_key) {
      std::string conf = "key\tMenu\t139\n";
      parse_config_text(conf.data(), conf.size());
    }
    unlink(root_.host("/sys/board_properties/virtualkeys.touch0").c_str());
    if (!c.file.empty())
      root_.write(
          std::string("/sys/board_properties/virtualkeys.") + c.device_name,
          c.file);
    int fd = open_device(number++, c.device_name);
    feed(fd, press_b(360, 50));
    EXPECT_EQ(feed(fd, lift_b()), c.title_key) << c.what;
    EXPECT_EQ(touch_device_of(fd)->vkey_count, c.count) << c.what;
    feed(fd, press_b(360, 236));
    EXPECT_EQ(feed(fd, lift_b()), c.row_key) << c.what;
    feed(fd, press_b(90, 1208));
    EXPECT_EQ(feed(fd, lift_b()), c.left_key) << c.what;
  }
}

// The board keys of the review's example, with a blank line or a ':' at a
// line's end between them, or cut short: the groups after it keep their
// place and the generated rows and buttons still answer.
TEST_F(TouchKeys, BoardFileBlanksAndTrailingColonsShiftNoGroup) {
  struct board_case {
    const char* what;
    std::string file;
    int count;
    int board_key;  // lift on (660, 1250), the second board key's area
  };
  const board_case cases[] = {
      {"a blank line between the keys",
       "0x01:139:60:1250:100:60\n\n0x01:158:660:1250:100:60\n", 17, 158},
      {"a line ending in ':'",
       "0x01:139:60:1250:100:60:\n0x01:158:660:1250:100:60\n", 17, 158},
      {"blank lines only", "\n\n\n", 15, 106},
      {"a cut last group", "0x01:139:60:1250:100:60\n0x01:158:660\n", 16, 106},
  };
  unsigned number = 0;
  for (const board_case& c : cases) {
    SCOPED_TRACE(c.what);
    touch_reset();
    std::string conf = "key\tMenu\t139\n";
    parse_config_text(conf.data(), conf.size());
    root_.write("/sys/board_properties/virtualkeys.touch0", c.file);
    int fd = open_device(number++, "touch0");
    feed(fd, press_b(360, 236));
    EXPECT_EQ(feed(fd, lift_b()), 2);
    EXPECT_EQ(touch_device_of(fd)->vkey_count, c.count);
    feed(fd, press_b(660, 1250));
    EXPECT_EQ(feed(fd, lift_b()), c.board_key);
    feed(fd, press_b(90, 1208));
    EXPECT_EQ(feed(fd, lift_b()), 105);
  }
}

// Ranges and positions anywhere in int, as a driver may answer them: the
// scaling and the key areas are computed without overflow, and a sane
// range keeps its keys.
TEST_F(TouchKeys, AxisRangesAtTheEndsOfIntScaleWithoutOverflow) {
  struct range_case {
    const char* what;
    int min_x, max_x, x;
    const char* board;  // board key lines (with a Menu key line), or nullptr
    int key;            // lift at (x, row 2's y)
  };
  const range_case cases[] = {
      {"X range INT_MIN..INT_MAX, row 2 in the middle", INT_MIN, INT_MAX,
       INT_MAX, nullptr, 2},
      {"a negative range of more than INT_MAX", 1610678172, -2147418368, 360,
       nullptr, 0},
      {"range 0..1 and a value far below it", 0, 1, -2982616, nullptr, 0},
      {"range 0..1 and a value far above it", 0, 1, INT_MAX, nullptr, 0},
      {"board centres near +-2e9", 0, 1, -2982616,
       "0x01:200:2000000000:-2000000000:10:10\n", 0},
      {"a sane range beside a far board key", 0, 720, 360,
       "0x01:200:2000000000:-2000000000:10:10\n", 2},
  };
  unsigned number = 0;
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.what);
    touch_reset();
    config_reset();
    if (c.board != nullptr) {
      std::string conf = "key\tMenu\t139\n";
      parse_config_text(conf.data(), conf.size());
      root_.write("/sys/board_properties/virtualkeys.wide", c.board);
    }
    int fd = open_device(number++, "wide", c.max_x, 1280, c.min_x);
    feed(fd, press_b(c.x, 236));
    EXPECT_EQ(feed(fd, lift_b()), c.key);
  }
}

// The board keys built straight from a board file's bytes.
TEST(VirtualKeysFromBoardText, BoardKeysThenTheGeneratedOnes) {
  ui_geometry_set(720, 1280);
  virtual_key keys[TOUCH_MAX_VKEYS];
  const char board[] = "#c\n0x01:139:60:1250:100:60:\n\n0x01:158:1:2:3:4";
  int n = virtual_keys_from_board_text(board, strlen(board), keys);
  ASSERT_EQ(n, 2 + 3 + max_items);
  EXPECT_EQ(keys[0].code, 139);
  EXPECT_EQ(keys[1].code, 158);
  EXPECT_EQ(keys[1].h, 4);
  EXPECT_EQ(keys[2].code, 105);
  EXPECT_EQ(keys[n - 1].code, max_items);
  EXPECT_EQ(virtual_keys_from_board_text(nullptr, 0, keys), 3 + max_items);
}

TEST(VirtualKeyDescription, ParsesGroupsOfSix) {
  struct desc_case {
    const char* what;
    std::string text;
    std::vector<int> codes;
  };
  std::string forty;
  for (int i = 0; i < 40; i++)
    forty +=
        (i ? ":" : "") + std::string("0x01:") + std::to_string(i) + ":1:1:2:2";
  std::vector<int> first32;
  for (int i = 0; i < 32; i++) first32.push_back(i);
  const desc_case cases[] = {
      {"one key", "0x01:105:90:1208:180:144", {105}},
      {"other first field skips the group",
       "0x02:1:2:3:4:5:0x01:7:1:1:2:2",
       {7}},
      {"a short last group is no key", "0x01:7:1:1:2:2:0x01:8:1", {7}},
      {"only the first 32 keys", forty, first32},
      {"empty", "", {}},
      {"empty fields are no fields",
       "::0x01:7::1:1:2:2::0x01:8:1:1:2:2:",
       {7, 8}},
  };
  for (const desc_case& c : cases) {
    virtual_key keys[TOUCH_MAX_VKEYS];
    int n = parse_virtual_keys(c.text.c_str(), keys, 0);
    std::vector<int> codes;
    for (int i = 0; i < n; i++) codes.push_back(keys[i].code);
    EXPECT_EQ(codes, c.codes) << c.what;
  }
  virtual_key k[TOUCH_MAX_VKEYS];
  ASSERT_EQ(parse_virtual_keys("0x01:105:90:1208:180:144", k, 0), 1);
  EXPECT_EQ(k[0].cx, 90);
  EXPECT_EQ(k[0].cy, 1208);
  EXPECT_EQ(k[0].w, 180);
  EXPECT_EQ(k[0].h, 144);
}

}  // namespace
