// Functions of other parts of the program that start-up and the built
// commands call, while those parts are not built yet (not_built.cpp).
#pragma once

// Brings the screen up for a judged test (the first call only).
void test_result_init(void);
