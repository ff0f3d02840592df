// The judged tests of the simple outputs: the operator watches the device
// and answers with a key.
#pragma once

// Screen results of the key light, RGB LED and vibrator screens.
#define SCREEN_PASS 2
#define SCREEN_FAIL 1
#define SCREEN_RETRY 0

// Key light: on, off, on, off 200 ms apart; then one 10 s key wait.
int testKeyBL(void);
// RGB LED: red, green and blue on for a second each; then one key wait.
int testRGB(void);
// Vibrator: three short pulses; then one key wait.
int testVIB(void);

// The white screen under the backlight test.
void test_bl_lcd_start(void);
// Backlight: the LCD steps down from 255 to 15 while the screen is white,
// comes back to 255, and the operator decides (no time limit); the verdict
// goes to skd.skd_backlight.
void skdBacklightTest(void);
