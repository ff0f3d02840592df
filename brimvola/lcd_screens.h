// The LCD command's screens: the colour sequence, the black screen, one
// colour, and the judged screen that asks the operator what was seen.
#pragma once

// The background, then white, black, red, green and blue over the whole
// screen, each flipped and shown for 500 ms.
void test_lcd_start(void);
// The whole screen black.
void test_lcd_uinit(void);
// The background, then one colour: 0 white, 1 red, 2 green, 3 blue,
// 4 black; any other value leaves the background.
void test_lcd_splitdisp(int colour);
// The colour sequence, then the question and the two buttons.
void skd_test_lcd_start(void);
