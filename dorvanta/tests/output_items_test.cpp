// The vibrator and backlight, LED and flashlight tests: what they write into
// the sysfs nodes, in order and with their pauses, and the verdicts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "common/key_queue.h"
#include "common/sysfs_value.h"
#include "item_phone.h"
#include "output_devices.h"
#include "platform/wait_time.h"

namespace {

using strings = std::vector<std::string>;

// Runs the vibrator and backlight, LED and flashlight items against plain files and then reads
// back a log of the writes, each with its node, text and time in milliseconds. Most checks compare
// the order and text of that log; others compare the gaps between entries with the item's pauses,
// scaled by phone_wait_ms. The fixture must create the nodes first, since the code under test
// skips nodes that do not exist. Where a test runs an item several times it deletes the log in
// between, so that each run is judged by its own writes.
const char* const kLedNodes[] = {LED_BLUE_NODE, LED_RED_NODE, LED_GREEN_NODE};

class OutputTest : public ItemTest {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    // Empty files are enough, because what matters is that the nodes exist. These writes do not
    // appear in node_writes, which is why the tests can expect exact lists.
    for (const char* node :
         {VIBRATOR_NODE, LCD_BACKLIGHT_NODE, KEY_BACKLIGHT_NODE, LED_RED_NODE,
          LED_GREEN_NODE, LED_BLUE_NODE, FLASH_NODE})
      phone.root.write(node, "");
    // The two maxima set the numbers expected later: 255 halves to 127, 63, 31 and 15, and 100 to
    // 50, 25, 12 and 6, each rounded down.
    phone.root.write(LCD_BACKLIGHT_MAX_NODE, "255\n");
    phone.root.write(KEY_BACKLIGHT_MAX_NODE, "100");
  }
  // Runs `item` until it waits for the operator, then answers with `key`.
  int answer(test_start_fn item, int key) {
    auto run = start(item);
    // The key is sent only once the item is waiting for it, so the answer belongs to this run.
    EXPECT_TRUE(await_key_wait());
    press(key);
    return finish(run);
  }
  // A pause of the product, scaled, less a millisecond of rounding.
  long long pause(long ms) { return phone_wait_ms(ms) - 1; }
};

// A single answer is stored under both item 4 and item 5. The LCD ends on its full value again,
// while the key light ends on 0.
TEST_F(OutputTest, VibratorAndBacklightStepDownAndStoreOneVerdictTwice) {
  EXPECT_EQ(answer(test_vb_bl_start, KEY_CODE_VOLUMEDOWN), 1);
  EXPECT_EQ(phone_verdict(4), 1);
  EXPECT_EQ(phone_verdict(5), 1);
  std::vector<node_write> w = node_writes();
  EXPECT_EQ(texts_of(w, VIBRATOR_NODE), strings({"2500"}));
  EXPECT_EQ(texts_of(w, LCD_BACKLIGHT_NODE),
            strings({"255", "127", "63", "31", "15", "255"}));
  EXPECT_EQ(texts_of(w, KEY_BACKLIGHT_NODE),
            strings({"100", "50", "25", "12", "6", "0"}));
  // Vibration first, then LCD before key light at each step, held 500 ms.
  ASSERT_EQ(w.size(), 13u);
  EXPECT_EQ(w[0].node, VIBRATOR_NODE);
  // Entry 0 is the vibrator, then come six pairs: LCD at the odd places 1 to 11, key light at the
  // even places 2 to 12. That makes the 13 writes.
  for (int i = 0; i < 6; i++) EXPECT_EQ(w[1 + 2 * i].node, LCD_BACKLIGHT_NODE);
  // Compares each LCD write with the one before it, for example entry 3 with entry 1, which covers
  // the four gaps between the five falling steps. A key light write lies between them, so the
  // distance is two entries.
  for (int i = 1; i < 5; i++)
    EXPECT_GE(w[1 + 2 * i].ms - w[2 * i - 1].ms, pause(500)) << i;
  EXPECT_EQ(phone.root.read(LCD_BACKLIGHT_NODE), "255");
  EXPECT_EQ(phone.root.read(KEY_BACKLIGHT_NODE), "0");
}

// The maximum is taken as it was read, with no check of its range. A missing node gives -1, and -1
// shifted right stays -1, where a division by 2 would have given 0. An empty node gives 0 at each
// step.
TEST_F(OutputTest, BacklightMaximaThatAreMissingOrEmpty) {
  struct max_case {
    const char* what;
    bool present;
    const char* text;
    strings lcd;
  };
  // In the last row 12345678 is halved as a full number, to 6172839 and so on, but its own text is
  // cut to seven digits, "1234567", when it is written.
  const max_case cases[] = {
      {"missing: -1, shifted and all",
       false,
       "",
       {"-1", "-1", "-1", "-1", "-1", "-1"}},
      {"empty: 0", true, "", {"0", "0", "0", "0", "0", "0"}},
      {"eight digits are read",
       true,
       "12345678",
       {"1234567", "6172839", "3086419", "1543209", "771604", "1234567"}},
  };
  for (const max_case& c : cases) {
    // Deletes the log, so node_writes returns the writes of this row alone.
    unlink(phone.root.host(PHONE_NODE_WRITES).c_str());
    unlink(phone.root.host(LCD_BACKLIGHT_MAX_NODE).c_str());
    if (c.present) phone.root.write(LCD_BACKLIGHT_MAX_NODE, c.text);
    EXPECT_EQ(answer(test_vb_bl_start, KEY_CODE_POWER), 2) << c.what;
    EXPECT_EQ(texts_of(node_writes(), LCD_BACKLIGHT_NODE), c.lcd) << c.what;
  }
}

// Missing hardware is no failure of the item itself: enable_vibrator reports -1, yet the item goes
// on to the key wait, and the 2 stored for both items comes from the operator's key.
TEST_F(OutputTest, MissingNodesAreSkippedAndTheOperatorStillAnswers) {
  for (const char* node :
       {VIBRATOR_NODE, LCD_BACKLIGHT_NODE, KEY_BACKLIGHT_NODE})
    unlink(phone.root.host(node).c_str());
  EXPECT_EQ(enable_vibrator(100), -1);
  EXPECT_EQ(answer(test_vb_bl_start, KEY_CODE_POWER), 2);
  EXPECT_EQ(phone_verdict(4), 2);
  EXPECT_EQ(phone_verdict(5), 2);
  EXPECT_TRUE(node_writes().empty());
  // Opening a node must not create it, or a phone without the light would seem to have one from
  // then on.
  EXPECT_NE(access(phone.root.host(LCD_BACKLIGHT_NODE).c_str(), F_OK), 0)
      << "never created";
}

TEST_F(OutputTest, LedSetValueWritesDecimalTextOnly) {
  LedSetValue(LED_RED_NODE, 200);
  EXPECT_EQ(phone.root.read(LED_RED_NODE), "200");
  // The buffer holds seven characters and the closing NUL, so the nine characters of this number
  // lose their last two digits.
  LedSetValue(LED_RED_NODE, -12345678);  // cut to the 8-byte buffer
  EXPECT_EQ(phone.root.read(LED_RED_NODE), "-123456");
  unlink(phone.root.host(LED_GREEN_NODE).c_str());
  LedSetValue(LED_GREEN_NODE, 200);
  EXPECT_EQ(texts_of(node_writes(), LED_GREEN_NODE), strings());
}

// The lights are driven while the item waits for a key, so the number of writes depends on when
// the key arrives. The test therefore fixes a minimum and a pattern, not an exact list.
TEST_F(OutputTest, LedsLightBlueRedGreenInTurnHalfASecondEach) {
  auto run = start(test_led_start);
  EXPECT_TRUE(await_key_wait());
  // Four steps: blue, red, green, blue again.
  EXPECT_TRUE(eventually([] { return node_writes().size() >= 8; }));
  press(KEY_CODE_VOLUMEDOWN);
  EXPECT_EQ(finish(run), 1);
  EXPECT_EQ(phone_verdict(44), 1);
  std::vector<node_write> w = node_writes();
  ASSERT_GE(w.size(), 8u);
  // The key can come while an LED is lit; an even count shows that the worker still wrote the
  // closing 0 before the item ended.
  ASSERT_EQ(w.size() % 2, 0u) << "every LED lit is put out";
  for (size_t i = 0; i < w.size(); i += 2) {
    // Two writes belong to one step, so i / 2 is the step: writes 6 and 7 are step 3, and 3 % 3
    // leads back to blue.
    const char* node = kLedNodes[(i / 2) % 3];
    EXPECT_EQ(w[i].node, node) << i;
    EXPECT_EQ(w[i].text, "200") << i;
    EXPECT_EQ(w[i + 1].node, node) << i;
    EXPECT_EQ(w[i + 1].text, "0") << i;
    EXPECT_GE(w[i + 1].ms - w[i].ms, pause(500)) << i;
  }
  for (const char* node : kLedNodes) EXPECT_EQ(phone.root.read(node), "0");
}

TEST_F(OutputTest, AnAnswerWithinHalfASecondLightsNoLed) {
  // On the shortened scale the first pause could be over before the key arrives, and an LED would
  // be lit after all.
  phone_time_set_scale(1.0);  // the real half second to answer in
  EXPECT_EQ(answer(test_led_start, KEY_CODE_POWER), 2);
  EXPECT_EQ(phone_verdict(44), 2);
  EXPECT_TRUE(node_writes().empty());
}

// Id 0 and id 1 address one flash each, -1 addresses both in that order, and 2 sends nothing but
// still returns 0. Only a node that cannot be opened gives -1.
TEST_F(OutputTest, FlashCommandsById) {
  struct id_case {
    int id;
    strings on, off;
  };
  // The log keeps a newline as a backslash and an n, hence the doubled backslash here, while the
  // node itself receives a real newline.
  const id_case cases[] = {
      {0, {"0x10\\n"}, {"0x11\\n"}},
      {1, {"0x20\\n"}, {"0x21\\n"}},
      {-1, {"0x10\\n", "0x20\\n"}, {"0x11\\n", "0x21\\n"}},
      {2, {}, {}},
  };
  for (const id_case& c : cases) {
    unlink(phone.root.host(PHONE_NODE_WRITES).c_str());
    EXPECT_EQ(open_flash_light(c.id), 0) << c.id;
    EXPECT_EQ(texts_of(node_writes(), FLASH_NODE), c.on) << c.id;
    unlink(phone.root.host(PHONE_NODE_WRITES).c_str());
    EXPECT_EQ(close_flash_light(c.id), 0) << c.id;
    EXPECT_EQ(texts_of(node_writes(), FLASH_NODE), c.off) << c.id;
  }
  // Id 2 wrote nothing, so the node still holds the last command sent for -1.
  EXPECT_EQ(phone.root.read(FLASH_NODE), "0x21\n");
  unlink(phone.root.host(FLASH_NODE).c_str());
  EXPECT_EQ(open_flash_light(0), -1);
  EXPECT_EQ(close_flash_light(-1), -1);
}

class FlashlightTest : public OutputTest {
 protected:
  // Runs the flashlight test in `mode` until `writes` flash commands were
  // sent, then answers; returns the commands.
  strings run_flashlight(int mode, size_t writes, int key, int result) {
    // The mode has to be set before the item starts. `writes` may be 0, and then the wait below is
    // over at once.
    use_config(kFourKeys, mode);
    auto run = start(test_flashlight_start);
    EXPECT_TRUE(await_key_wait());
    EXPECT_TRUE(eventually([&] { return node_writes().size() >= writes; }));
    press(key);
    EXPECT_EQ(finish(run), result);
    EXPECT_EQ(phone_verdict(47), result);
    EXPECT_EQ(phone.root.read(FLASH_NODE), "0x21\n") << "both off at the end";
    return texts_of(node_writes(), FLASH_NODE);
  }
};

// In mode 2 no off command comes between the on commands; 0x10 and 0x20 simply alternate until the
// key arrives.
TEST_F(FlashlightTest, SteadyLightsBothFlashesInTurnEveryHalfSecond) {
  strings got = run_flashlight(2, 3, KEY_CODE_VOLUMEDOWN, 1);
  ASSERT_GE(got.size(), 7u);
  // At least three on commands were awaited and four off commands follow, which gives the minimum
  // of 7. Counting from the end finds the border however many on commands were sent.
  size_t on = got.size() - 4;  // the worker's and the test's off commands
  for (size_t i = 0; i < on; i++)
    EXPECT_EQ(got[i], i % 2 == 0 ? "0x10\\n" : "0x20\\n") << i;
  EXPECT_EQ(strings(got.begin() + on, got.end()),
            strings({"0x11\\n", "0x21\\n", "0x11\\n", "0x21\\n"}));
  std::vector<node_write> w = node_writes();
  EXPECT_GE(w[1].ms - w[0].ms, pause(500));
}

// Mode 1 puts each flash out before the other is lit. Only the first four commands are compared,
// because the key may come at any later point of the cycle.
TEST_F(FlashlightTest, BlinkingLightsOneFlashASecondAtATime) {
  strings got = run_flashlight(1, 4, KEY_CODE_POWER, 2);
  ASSERT_GE(got.size(), 8u);
  const strings cycle = {"0x10\\n", "0x11\\n", "0x20\\n", "0x21\\n"};
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(got[i], cycle[i]) << i;
  std::vector<node_write> w = node_writes();
  for (size_t i = 1; i < 4; i++)
    EXPECT_GE(w[i].ms - w[i - 1].ms, pause(1000)) << i;
}

// Modes 0 and 3 send no on command, so the log holds just the two pairs of off commands from the
// end of the item.
TEST_F(FlashlightTest, AnotherModeLightsNothingYetWaitsForTheOperator) {
  for (int mode : {0, 3}) {
    unlink(phone.root.host(PHONE_NODE_WRITES).c_str());
    strings got = run_flashlight(mode, 0, KEY_CODE_POWER, 2);
    EXPECT_EQ(got, strings({"0x11\\n", "0x21\\n", "0x11\\n", "0x21\\n"}))
        << mode;
  }
}

}  // namespace
