// Functions of other parts of the program that start-up and the built
// commands call, while those parts are not built yet (not_built.cpp).
#pragma once

// The lights module and the LCD backlight level.
int lightOpen(void);
int lightSetLCD(int level);

// Brings the screen up for a judged test (the first call only).
void test_result_init(void);
