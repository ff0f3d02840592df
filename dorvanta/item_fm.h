// The FM radio test's headset helpers (case 18); the start function is in
// test_items.h.
#pragma once

// The headset jack node "/sys/class/switch/h2w/state": `cmd` 1 opens it
// (0, or -1 when it does not open or is open already), 2 reads its state
// from the start into *state (0, -1 on a read failure), 0 closes it (0, or
// -1 when closed already); other commands are logged and return 0.
int fm_check_headset(int cmd, int* state);

// "耳机已插入!" (1) or "请插入耳机!" (0) on the status row; flips.
void fm_show_headset(int inserted);
