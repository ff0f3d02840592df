// Ending a test: the button waits that turn the operator's keys (and the
// verdict keys workers post) into a result.
#pragma once

// Results of ui_handle_button.
#define BUTTON_NEUTRAL 0  // 158 (back, or a worker's neutral end)
#define BUTTON_PASS 1     // 105 or 114
#define BUTTON_FAIL 2     // 106 or 116
#define BUTTON_MIDDLE 4   // 107: stops a series
#define BUTTON_VOLUP 5    // 115: stops a series

// Draws the given buttons (the left one not while pass_disabled is set) and
// flips, empties the key queue, then takes keys until one decides:
// 105/114 -> 1, 106/116 -> 2, 107 -> 4, 115 -> 5, 158 -> 0. Time-outs and
// other keys are ignored; so are 105 and 114 while pass_disabled is set,
// 105 without a left label, 107 and 115 without a middle label and 106
// without a right label. Resets pass_disabled to 0 before it returns.
int ui_handle_button(const char* left, const char* middle, const char* right);

// Goes on with a ui_handle_button wait whose result the caller does not
// take: the same rules, but the buttons stay as drawn and the keys queued
// since (a worker's verdict among them) are kept. Draws nothing, so a worker
// may go on drawing beside it.
int ui_handle_button_again(const char* left, const char* middle,
                           const char* right);

// The same wait, returning the deciding key code itself (105, 106, 107,
// 114, 115, 116 or 158). Of the labels only a NULL left one makes a key
// (105) not count; pass_disabled applies as above.
int ui_wait_button(const char* left, const char* middle, const char* right);
