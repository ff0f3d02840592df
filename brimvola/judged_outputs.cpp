// The judged output screens. All on the main thread.
#include "judged_outputs.h"

#include "brim_log.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "key_input.h"
#include "lights.h"
#include "not_built.h"
#include "screen.h"
#include "sleeper.h"
#include "verdicts.h"
#include "vibrator.h"

namespace {

// Runs the output checks that a person judges by watching the phone. The key light, RGB and
// vibrator tests each hand a judged_screen record to run_judged_screen, which shows the prompt,
// plays the record's device sequence and turns one key into a screen result. The backlight test
// goes its own way: it steps the LCD level over a white screen, waits for a verdict and stores it
// in skd. The sequences sleep on the calling thread, and those that use lights call lightOpen
// first, because the setters fail while the module is closed.
enum { COLOR_WHITE = 0, COLOR_RED = 2, COLOR_BLUE = 3, COLOR_GREEN = 4 };
const int kPromptRow = 3;
const long kKeyLightStepMs = 200;
const long kRgbOnMs = 1000;
const int kVibPulses = 3;
const int kVibPulseS = 2;
const long kVibGapMs = 100;
const int kBacklightSteps = 5;
const long kBacklightStepMs = 500;
const int kBacklightFull = 255;
const int kBacklightAfter = 127;

struct judged_screen {
  const char* who;  // the test's name in the log
  const char* title;
  const char* prompt;
  void (*run)(void);  // the device sequence
  int end_color;
  const char* end_texts[2];  // the second may be null
  const char* key_log;       // "... key = %d"
};

// The common frame: prompt, the device sequence, the end text, one key
// wait, and the verdict word.
int run_judged_screen(const judged_screen& s) {
  test_result_init();
  brim::ui_fill_locked();
  brim::ui_show_title(s.title);
  brim::ui_set_color(COLOR_WHITE);
  // The returned row is where the end texts start, and each end text moves it on, so the verdict
  // word lands after the last one.
  int row = brim::ui_show_text(kPromptRow, 0, s.prompt);
  // The prompt has to be flipped before the sequence runs, since run() blocks and the operator
  // must know what to watch for.
  brim::gr_flip();
  s.run();
  brim::ui_set_color(s.end_color);
  for (const char* text : s.end_texts)
    if (text != nullptr) row = brim::ui_show_text(row, 0, text);
  brim::gr_flip();
  // Keys pressed while the sequence was still running are dropped here, so only an answer given
  // after the end text counts.
  ui_clear_key_queue();
  int key = ui_wait_key_simp();
  BLOGD_AS(s.who, "%s, key = %d", s.key_log, key);
  // Retry is the default: volume up, any key not tested below and the -1 of a wait that timed out
  // all keep it.
  int result = SCREEN_RETRY;
  const char* word = "\xE9\x87\x8D\xE8\xAF\x95";  // 重试
  int color = COLOR_BLUE;
  if (key == KEY_CODE_POWER) {
    result = SCREEN_FAIL;
    word = "\xE5\xA4\xB1\xE8\xB4\xA5";  // 失败
    color = COLOR_RED;
  } else if (key == KEY_CODE_VOLUMEDOWN) {
    result = SCREEN_PASS;
    word = "\xE6\x88\x90\xE5\x8A\x9F";  // 成功
    color = COLOR_GREEN;
  }
  brim::ui_set_color(color);
  brim::ui_show_text(row, 0, word);
  brim::gr_flip();
  return result;
}

// Four levels with a gap before all but the first take about 600 ms, and the last level leaves the
// light off.
void key_light_blinks(void) {
  lightOpen();
  const int levels[] = {255, 0, 255, 0};
  for (int i = 0; i < 4; i++) {
    if (i > 0) brim_sleep_ms(kKeyLightStepMs);
    lightSetKeypad(levels[i]);
  }
}

// Each colour stays lit for about 1.2 s: lightSetRgb itself sleeps 200 ms after switching on, then
// kRgbOnMs adds 1000 ms. Switching off clears all three LEDs, so no colour overlaps the next.
void rgb_in_turn(void) {
  lightOpen();
  for (int i = 0; i < 3; i++) {
    lightSetRgb(i, 1);
    brim_sleep_ms(kRgbOnMs);
    lightSetRgb(i, 0);
  }
}

void vibrator_pulses(void) {
  vibOpen();
  for (int i = 0; i < kVibPulses; i++) {
    // The on time asked for is longer than the 100 ms sleep that follows, so it is vibTurnOff that
    // ends the pulse.
    vibTurnOn(kVibPulseS);
    brim_sleep_ms(kVibGapMs);
    vibTurnOff();
    brim_sleep_ms(kVibGapMs);
  }
  vibClose();
}

}  // namespace

int testKeyBL(void) {
  static const judged_screen s = {
      "testKeyBL",
      "- \xE6\x8C\x89\xE9\x94\xAE\xE7\x81\xAF",  // - 按键灯
      // 请观察按键灯是否闪烁！
      "\xE8\xAF\xB7\xE8\xA7\x82\xE5\xAF\x9F\xE6\x8C\x89\xE9\x94\xAE\xE7\x81"
      "\xAF\xE6\x98\xAF\xE5\x90\xA6\xE9\x97\xAA\xE7\x83\x81\xEF\xBC\x81",
      key_light_blinks,
      COLOR_WHITE,
      // 闪烁结束！！
      {"\xE9\x97\xAA\xE7\x83\x81\xE7\xBB\x93\xE6\x9D\x9F\xEF\xBC\x81\xEF\xBC"
       "\x81",
       nullptr},
      "keybacklight test"};
  return run_judged_screen(s);
}

int testRGB(void) {
  static const judged_screen s = {
      "testRGB",
      "- \xE4\xB8\x89\xE8\x89\xB2\xE7\x81\xAF",  // - 三色灯
      // 请观察三色灯是否交替被点亮！
      "\xE8\xAF\xB7\xE8\xA7\x82\xE5\xAF\x9F\xE4\xB8\x89\xE8\x89\xB2\xE7\x81"
      "\xAF\xE6\x98\xAF\xE5\x90\xA6\xE4\xBA\xA4\xE6\x9B\xBF\xE8\xA2\xAB\xE7"
      "\x82\xB9\xE4\xBA\xAE\xEF\xBC\x81",
      rgb_in_turn,
      COLOR_WHITE,
      // 三色灯测试结束！！
      {"\xE4\xB8\x89\xE8\x89\xB2\xE7\x81\xAF\xE6\xB5\x8B\xE8\xAF\x95\xE7\xBB"
       "\x93\xE6\x9D\x9F\xEF\xBC\x81\xEF\xBC\x81",
       nullptr},
      "RGB test"};
  return run_judged_screen(s);
}

int testVIB(void) {
  static const judged_screen s = {
      "testVIB",
      "- \xE9\x9C\x87\xE5\x8A\xA8",                        // - 震动
      "\xE9\x9C\x87\xE5\x8A\xA8\xE5\xBC\x80\xE5\xA7\x8B",  // 震动开始
      vibrator_pulses,
      COLOR_GREEN,
      {"\xE9\x9C\x87\xE5\x8A\xA8\xE7\xBB\x93\xE6\x9D\x9F",  // 震动结束
                                                            // 测试结束!!!
       "\xE6\xB5\x8B\xE8\xAF\x95\xE7\xBB\x93\xE6\x9D\x9F!!!"},
      "vibrator test"};
  return run_judged_screen(s);
}

void test_bl_lcd_start(void) {
  brim::ui_fill_locked();
  ui_fill_screen(255, 255, 255);
  brim::gr_flip();
}

void skdBacklightTest(void) {
  test_result_init();
  test_bl_lcd_start();
  lightOpen();
  // Shifting halves the level at each step: 255, 127, 63, 31, 15. With 500 ms per step the whole
  // descent takes about 2.5 s.
  for (int i = 0; i < kBacklightSteps; i++) {
    lightSetLCD(kBacklightFull >> i);
    brim_sleep_ms(kBacklightStepMs);
  }
  // Full brightness returns before the wait, so the operator does not have to decide in front of a
  // screen left at 15.
  lightSetLCD(kBacklightFull);
  int verdict = verdict_wait_until_decided("testBacklight wait key time out");
  if (verdict == VERDICT_PASS) BLOGD("testBacklight pressed vol down pass");
  if (verdict == VERDICT_FAIL) BLOGD("testBacklight pressed power fail");
  if (verdict == VERDICT_RETRY)
    BLOGD("testBacklight pressed vol up test again");
  skd.skd_backlight = (unsigned char)verdict;
  // The level must be set before lightClose, which empties the slots that lightSetLCD needs.
  lightSetLCD(kBacklightAfter);
  lightClose();
  BLOGD("testBacklight close.........");
}
