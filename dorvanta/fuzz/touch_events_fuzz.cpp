// Touch-panel events, as a panel's driver may send them, through the
// touch-panel and multi-touch tests' event handling. Input: an 8-byte
// header (byte 0: bit 0 the multi-touch test, bit 1 protocol B; bytes 1-2
// and 3-4: the X and Y maxima, little-endian; 5-7 unused), then
// `struct input_event` records.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "common/ui_geometry.h"
#include "item_multi_touch.h"
#include "item_touch_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t header = 8;
  if (size < header) return 0;
  static bool geometry = (ui_geometry_set(720, 1280), true);
  (void)geometry;
  int max_x = data[1] | (data[2] << 8), max_y = data[3] | (data[4] << 8);
  size_t n = (size - header) / sizeof(struct input_event);
  std::vector<struct input_event> events(n);
  if (n > 0) memcpy(events.data(), data + header, n * sizeof(events[0]));
  if (data[0] & 1)
    mt_replay_events(720, 1280, max_x, max_y,
                     (data[0] & 2) ? MT_DRIVER_TYPE_B : MT_DRIVER_TYPE_A,
                     events.data(), n);
  else
    tp_replay_events(720, 1280, max_x, max_y, events.data(), n);
  return 0;
}
