// Bringing up the text UI: display, font size, geometry and the input thread.
#pragma once

#include <linux/input.h>

// Opens the display (gr_init) and the input devices (ev_init), sets the
// geometry and the font size from the draw surface, and starts the input
// thread. Without any display the geometry is that of a 720 x 1280 screen
// (drawing then does nothing). Returns 0, or -1 when the thread could not
// be started.
int ui_init(void);

// The input thread's body (detached; reads events for ever).
void* input_thread(void* arg);

// One event as the input thread handles it: touch handling first, then the
// trackball sum in *rel_sum and key presses into the key queue.
void input_process_event(int fd, struct input_event* ev, int* rel_sum);
