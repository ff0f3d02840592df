// The multi-touch test: the protocol told from the axis bits, and two-finger
// scripts of both protocols played on the simulated touch panel.
#include <gtest/gtest.h>

#include <linux/input.h>

#include <vector>

#include "common/key_queue.h"
#include "item_multi_touch.h"
#include "item_phone.h"

namespace {

// Both position axes are required before the type is anything but none; after that either a slot
// or a tracking id axis is enough for type B.
TEST(MultiTouchDriverType, FromTheAbsoluteAxisBits) {
  struct bits_case {
    const char* what;
    std::vector<int> axes;
    int type;
  };
  const bits_case cases[] = {
      {"no axes", {}, MT_DRIVER_NONE},
      {"single-touch axes only", {ABS_X, ABS_Y}, MT_DRIVER_NONE},
      {"X without Y", {ABS_MT_POSITION_X, ABS_MT_SLOT}, MT_DRIVER_NONE},
      {"positions only",
       {ABS_MT_POSITION_X, ABS_MT_POSITION_Y},
       MT_DRIVER_TYPE_A},
      {"positions and touch size",
       {ABS_MT_POSITION_X, ABS_MT_POSITION_Y, ABS_MT_TOUCH_MAJOR},
       MT_DRIVER_TYPE_A},
      {"with slots",
       {ABS_MT_SLOT, ABS_MT_POSITION_X, ABS_MT_POSITION_Y},
       MT_DRIVER_TYPE_B},
      {"with tracking ids",
       {ABS_MT_POSITION_X, ABS_MT_POSITION_Y, ABS_MT_TRACKING_ID},
       MT_DRIVER_TYPE_B},
  };
  for (const bits_case& c : cases) {
    unsigned char bits[8] = {0};
    // Sets the axis bit in the layout the kernel uses for its bit masks: ABS_MT_POSITION_X is 53,
    // so it becomes bit 5 of byte 6. The 8 bytes have room for axes 0 to 63.
    for (int axis : c.axes) bits[axis / 8] |= 1 << (axis % 8);
    EXPECT_EQ(mt_driver_type(bits), c.type) << c.what;
  }
}

// A frame: the fingers down, in slot order. A finger with tracking id -1
// is lifted (protocol B only).
using frame = std::vector<sim_touch_point>;

// The tracking id depends on the slot alone, so a finger that moves between frames keeps its id
// and counts as the same touch.
sim_touch_point finger(int slot, int x, int y) {
  return {slot, 10 + slot, x, y};
}
sim_touch_point lifted(int slot) {
  return {slot, -1, 0, 0};
}

struct script_case {
  const char* what;
  bool protocol_b;
  int axis_scale;  // device units per screen pixel
  // Coordinates are in screen pixels; play() converts them to device units.
  std::vector<frame> frames;
  bool passes;
};

// Far apart: distance 860.
const frame kApart = {finger(0, 100, 300), finger(1, 600, 1000)};

class MultiTouchTest : public ItemTest {
 protected:
  // Plays one script from start to verdict: the panel is set up, the item started, each frame sent
  // as one report, and then result, stored verdict, box colour and key queue are checked.
  void play(const script_case& c) {
    result_store_reset();
    // The axis ranges grow with the scale, so at scale 2 a finger at x 600 is sent as 1200 on a
    // range of 1440 and must still be drawn at 600.
    set_touch_panel(
        "sim-touchscreen",
        touch_axes(c.protocol_b, 720 * c.axis_scale, 1280 * c.axis_scale));
    // Taken before the start, so that the wait further down can count the first drawing plus one
    // redraw per frame.
    size_t before = flips();
    auto item = start(test_multi_touch_start);
    // Frames are sent only once the item reads the panel and waits for a key; earlier reports
    // could be missed and the redraw count would never be reached.
    EXPECT_TRUE(await_touch_readers()) << c.what;
    EXPECT_TRUE(await_key_wait()) << c.what;
    for (const frame& f : c.frames) {
      frame scaled = f;
      for (sim_touch_point& p : scaled) {
        p.x *= c.axis_scale;
        p.y *= c.axis_scale;
      }
      sim_input_touch(phone.touch, scaled.data(), (int)scaled.size(),
                      c.protocol_b);
    }
    // A script that does not pass leaves the item waiting, so the operator's key has to end it.
    // Pressing it before all redraws would hide a script that passes wrongly on its last frame.
    if (!c.passes) {
      // Every report redraws the boxes; once all were handled the operator
      // fails the test.
      EXPECT_TRUE(await_flips(before + 1 + c.frames.size())) << c.what;
      press(KEY_CODE_POWER);
    }
    EXPECT_EQ(finish(item), c.passes ? 1 : 2) << c.what;
    EXPECT_EQ(phone_verdict(2), c.passes ? 1 : 2) << c.what;
    // The last frame's first finger: a green box once passed, else yellow.
    const sim_touch_point& a = c.frames.back()[0];
    if (a.tracking_id >= 0) {
      EXPECT_EQ(shown(a.x, a.y), c.passes ? 0x00ff00u : 0xffff00u) << c.what;
    }
    // A key left in the queue would come out ahead of 999.
    key_queue_push(999);
    EXPECT_EQ(ui_wait_key(), 999) << c.what << ": a stale verdict was left";
    // Lifts the fingers so that the next script starts on an empty panel: protocol B needs a lift
    // per slot, protocol A an empty report.
    frame up = {lifted(0), lifted(1)};
    sim_input_touch(phone.touch, c.protocol_b ? up.data() : nullptr,
                    c.protocol_b ? 2 : 0, c.protocol_b);
  }
};

TEST_F(MultiTouchTest, ProtocolBScripts) {
  // The fourth row falls from 300 to 190, which is 110 and more than a third, but less than 128, a
  // tenth of the 1280 pixel height. In the last row the lift discards the 860, so the new pair
  // starts at about 141 and has not come closer.
  const script_case cases[] = {
      {"apart, then closer by more than a third",
       true,
       1,
       {kApart, {finger(0, 300, 600), finger(1, 400, 700)}},
       true},
      {"device units twice the pixels are scaled",
       true,
       2,
       {kApart, {finger(0, 300, 600), finger(1, 400, 700)}},
       true},
      {"closer by less than a third (860 to 600)",
       true,
       1,
       {kApart, {finger(0, 100, 300), finger(1, 460, 780)}},
       false},
      {"a third of a short distance is less than a tenth of the height",
       true,
       1,
       {{finger(0, 100, 300), finger(1, 400, 300)},
        {finger(0, 100, 300), finger(1, 290, 300)}},
       false},
      {"a lifted second finger starts over",
       true,
       1,
       {kApart,
        {finger(0, 100, 300), lifted(1)},
        {finger(0, 300, 600), finger(1, 400, 700)}},
       false},
  };
  for (const script_case& c : cases) play(c);
}

TEST_F(MultiTouchTest, ProtocolAScripts) {
  // The second row drops by 360 of 860, about 42 percent; that is beyond the third that protocol B
  // asks for, yet it must not pass here.
  const script_case cases[] = {
      {"apart, then closer by half",
       false,
       1,
       {kApart, {finger(0, 300, 600), finger(1, 400, 700)}},
       true},
      {"closer by a third is not enough (860 to 500)",
       false,
       1,
       {kApart, {finger(0, 100, 300), finger(1, 400, 700)}},
       false},
      {"a third point in a report starts over",
       false,
       1,
       {kApart,
        {finger(0, 300, 600), finger(1, 400, 700), finger(2, 350, 650)},
        {finger(0, 300, 600), finger(1, 400, 700)}},
       false},
      {"one finger starts over",
       false,
       1,
       {kApart,
        {finger(0, 300, 600)},
        {finger(0, 300, 600), finger(1, 400, 700)}},
       false},
  };
  for (const script_case& c : cases) play(c);
}

TEST_F(MultiTouchTest, APanelThatCannotBeReadFailsWithoutTheOperator) {
  // No device has this name, so the item must fail by itself; no key is pressed in this test.
  use_config(kFourKeys, 1, "no-such-panel");
  auto item = start(test_multi_touch_start);
  EXPECT_EQ(finish(item), 2);
  EXPECT_EQ(phone_verdict(2), 2);
}

TEST_F(MultiTouchTest, AHungUpPanelFailsWithoutTheOperator) {
  // A panel of its own, which the input thread does not read, so only the
  // worker's connection goes.
  std::vector<sim_input_axis> axes = touch_axes(true);
  sim_input_device* spare =
      sim_input_create(2, "spare-touchscreen", axes.data(), (int)axes.size());
  ASSERT_NE(spare, nullptr);
  use_config(kFourKeys, 1, "spare-touch");
  auto item = start(test_multi_touch_start);
  EXPECT_TRUE(await_key_wait());
  // The hang-up must come after the worker has connected, or there would be no connection to lose.
  EXPECT_TRUE(eventually([&] { return sim_input_readers(spare) >= 1; }));
  sim_input_hangup(spare);
  EXPECT_EQ(finish(item), 2);
  EXPECT_EQ(phone_verdict(2), 2);
  // Destroyed only after the item has finished, as its worker reads from this device until then.
  sim_input_destroy(spare);
}

}  // namespace
