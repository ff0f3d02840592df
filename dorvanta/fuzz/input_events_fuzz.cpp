// The input event reader and the input thread's handling on arbitrary event
// records: up to three simulated devices with any name and axis ranges (a
// board virtual-key file too), then records of any size sent to them, read
// back with ev_get and handled as the input thread handles them (touch keys,
// trackball, key presses into the key queue). Devices may hang up midway.
#include <fcntl.h>
#include <linux/input.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/events.h"
#include "common/key_queue.h"
#include "common/ui_geometry.h"
#include "config_file.h"
#include "devices/sim_input.h"
#include "fuzz_support.h"
#include "scratch_root.h"
#include "touch_keys.h"
#include "ui_init.h"

namespace {

const int kDevices = 3;

struct input_rig {
  sim_input_device* devs[kDevices];
  int n;
};

void set_up(FuzzBytes& in, input_rig* rig) {
  const ScratchRoot& root = fuzz_root();
  rig->n = 1 + in.u8() % kDevices;
  if (in.flag()) {
    std::string conf = "key\tMenu\t139\n";
    parse_config_text(conf.data(), conf.size());
  }
  std::string board = in.text(255);
  for (int i = 0; i < rig->n; i++) {
    std::string name = "touch" + std::to_string(i);
    sim_input_axis axes[3] = {{ABS_MT_POSITION_X, in.i32(), in.i32()},
                              {ABS_MT_POSITION_Y, in.i32(), in.i32()},
                              {in.u8() % ABS_CNT, in.i32(), in.i32()}};
    rig->devs[i] = sim_input_create((unsigned)i, name.c_str(), axes, 3);
    root.write("/sys/board_properties/virtualkeys." + name, board);
  }
}

void tear_down(input_rig* rig) {
  ev_exit();
  for (int i = 0; i < rig->n; i++) sim_input_destroy(rig->devs[i]);
  touch_reset();
  config_reset();
  ui_clear_key_queue();
}

// Reads what is waiting and handles it; the key queue never holds more than
// its 256 keys.
void drain(int* rel_sum) {
  struct input_event ev;
  for (int fd; (fd = ev_get(&ev, 1)) >= 0;) {
    input_process_event(fd, &ev, rel_sum);
    if (key_queue.count < 0 || key_queue.count > KEY_QUEUE_MAX) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_logs();
  fuzz_root().mkdirs("/dev/input");
  ui_geometry_set(720, 1280);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  input_rig rig;
  set_up(in, &rig);
  ev_init();
  int rel_sum = 0;
  while (in.left() > 0) {
    uint8_t op = in.u8();
    sim_input_device* dev = rig.devs[op % rig.n];
    if (dev == NULL) continue;
    switch ((op >> 2) % 8) {
      case 0: {  // a record of any size, up to twice a whole one
        std::string raw = in.bytes(in.u8() % (2 * sizeof(input_event) + 1));
        sim_input_raw(dev, raw.data(), raw.size());
        break;
      }
      case 1:
        sim_input_hangup(dev);
        break;
      default: {  // one whole event with any type, code and value
        int type = in.u8() % (EV_MAX + 1), code = in.u16() % (KEY_MAX + 1);
        sim_input_event(dev, type, code, in.i32());
        break;
      }
    }
    drain(&rel_sum);
  }
  tear_down(&rig);
  return 0;
}
