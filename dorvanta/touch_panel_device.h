// The touch panel as the two touch tests read it: the input device named by
// the configuration file's touch-screen entry ("Ts"), its X and Y maxima
// from EVIOCGABS (a maximum of 0 or less counts as unreadable: every point
// is divided by it), read one whole event at a time by the test's worker
// thread, with a 1 s (scaled) wait for each.
#pragma once

#include <linux/input.h>

struct test_worker;

// A position scaled to the screen (`scaled`, in pixels) kept within one
// screen beyond each edge (-screen .. 2 * screen): no finger is further off,
// and a driver's wild value then never overflows what is computed or drawn
// from it.
int touch_position(double scaled, int screen);

// What a touch test's worker does with its panel.
struct touch_panel_reader {
  // The panel opened with these maxima (before the first event).
  void (*opened)(int fd, int max_x, int max_y);
  // One event read while the test runs.
  void (*event)(int fd, const struct input_event* ev);
};

// The body of a touch test's worker: opens the panel, waits for the test's
// settled screen, then hands `reader` every event while the worker runs
// (time-outs and short records are logged and skipped). A panel that is
// missing, has no readable ranges ("mmitest can not get absinfo") or hangs
// up ends the test with a fail posted for it.
void touch_panel_worker(test_worker* w, const touch_panel_reader* reader);
