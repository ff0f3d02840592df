// The board's virtual-key file: any contents, turned into a touch device's
// keys. At most 32 keys, and the generated buttons and rows always follow
// the board's keys while there is room.
#include <stdint.h>
#include <stdlib.h>

#include "common/key_queue.h"
#include "common/ui_geometry.h"
#include "fuzz_support.h"
#include "touch_keys.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_logs();
  ui_geometry_set(720, 1280);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  virtual_key keys[TOUCH_MAX_VKEYS];
  int n = virtual_keys_from_board_text((const char*)data, size, keys);
  if (n < 0 || n > TOUCH_MAX_VKEYS) abort();
  // Below 32 keys nothing was cut: the last 3 + max_items keys are the
  // generated ones, in their order.
  if (n < TOUCH_MAX_VKEYS) {
    int first = n - 3 - max_items;
    if (first < 0 || keys[first].code != KEY_VIR_PASS ||
        keys[n - 1].code != max_items)
      abort();
  }
  return 0;
}
