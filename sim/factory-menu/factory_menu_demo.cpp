// factory_menu_demo: the factory test program's menus on the simulated
// phone, driven by a script the way an operator drives them, with a
// screenshot of each screen.
//
//   PHONE_ROOT=<root> factory_menu_demo SHOT_DIR
//
// It lays a 720 x 1280 framebuffer and a key and a touch input device into
// the root, brings the UI up as the program does (configuration file, result
// files, UI and input thread, root menu), then presses keys and touches the
// screen through the simulated devices and writes SHOT_DIR/NN-name.png after
// each screen has settled. Exits 0 when every step was seen, 1 otherwise.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "case_tables.h"
#include "common/key_queue.h"
#include "common/ui_geometry.h"
#include "config_file.h"
#include "devices/sim_devices.h"
#include "devices/sim_input.h"
#include "menu_loops.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"
#include "result_store.h"
#include "ui_init.h"

namespace {

std::mutex seq_mutex;
std::condition_variable seq_cv;
unsigned long seq_seen;

void on_wait(unsigned long seq) {
  std::lock_guard<std::mutex> lock(seq_mutex);
  seq_seen = seq;
  seq_cv.notify_all();
}

// Waits until the UI waits for a key again after `seq`; false after 30 s.
bool settled_after(unsigned long seq) {
  std::unique_lock<std::mutex> lock(seq_mutex);
  return seq_cv.wait_for(lock, std::chrono::seconds(30),
                         [&] { return seq_seen > seq; });
}

sim_input_device* keys_dev;
sim_input_device* touch_dev;

void press(int code) {
  sim_input_key(keys_dev, code, 1);
  sim_input_key(keys_dev, code, 0);
}

// A tap: finger down and up at (x, y), multi-touch protocol B.
void tap(int x, int y) {
  sim_touch_point down = {0, 1, x, y}, up = {0, -1, 0, 0};
  sim_input_touch(touch_dev, &down, 1, 1);
  sim_input_touch(touch_dev, &up, 1, 1);
}

// The centre of menu row n (from 1) of the page.
int row_y(int n) {
  return ui_geo.title_height + (n - 1) * ui_geo.item_height +
         ui_geo.item_height / 2;
}

struct step {
  const char* shot;  // screenshot name after the step
  std::function<void()>
      action;   // what the operator does first (none: the start)
  int menu_id;  // the menu expected afterwards
};

int run_script(const std::string& dir) {
  int bottom = ui_geo.height - ui_geo.button_height / 2;
  const step steps[] = {
      {"01-root-menu", nullptr, ROOT_MENU},
      {"02-root-volume-down", [] { press(114); }, ROOT_MENU},
      {"03-root-touch-row", [] { tap(360, row_y(4)); }, PHONE_TEST_MENU},
      {"04-phone-test-menu-page-2", [=] { tap(360, bottom); }, PHONE_TEST_MENU},
      {"05-phone-test-menu-highlight", [] { press(114); }, PHONE_TEST_MENU},
      {"06-root-after-back", [] { press(116); }, ROOT_MENU},
      {"07-pcba-results", [] { tap(360, row_y(7)); }, PCBA_RESULT_MENU},
      {"08-root-again",
       [=] { tap(ui_geo.width - ui_geo.button_width / 2, bottom); }, ROOT_MENU},
  };
  unsigned long seq = 0;
  int failures = 0;
  for (const step& s : steps) {
    if (s.action) s.action();
    if (!settled_after(seq)) {
      fprintf(stderr, "factory_menu_demo: %s: the screen did not settle\n",
              s.shot);
      return 1;
    }
    {
      std::lock_guard<std::mutex> lock(seq_mutex);
      seq = seq_seen;
    }
    std::string path = dir + "/" + s.shot + ".png";
    bool ok = g_menu_loops.record.current == s.menu_id &&
              sim_screenshot(path.c_str()) == 0;
    printf("%s %s (menu %d)\n", ok ? "wrote" : "FAILED", path.c_str(),
           g_menu_loops.record.current);
    failures += ok ? 0 : 1;
  }
  return failures == 0 ? 0 : 1;
}

int lay_out_devices(void) {
  phone_mkdir("/dev/graphics", 0755);
  phone_mkdir("/dev/input", 0755);
  sim_fb_config fb = {720, 1280, 32, 0, 2, 0, 0, 0};
  if (sim_fb_install(&fb) != 0) return -1;
  keys_dev = sim_input_create(0, "sim-keys", nullptr, 0);
  const sim_input_axis axes[] = {{ABS_MT_POSITION_X, 0, 720},
                                 {ABS_MT_POSITION_Y, 0, 1280}};
  touch_dev = sim_input_create(1, "sim-touch", axes, 2);
  return keys_dev != nullptr && touch_dev != nullptr ? 0 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] != '/') {
    fprintf(stderr,
            "usage: factory_menu_demo SHOT_DIR (an absolute host folder)\n");
    return 2;
  }
  std::string dir = argv[1];
  phone_root_init_laid_out("factory_menu_demo");
  if (lay_out_devices() != 0) {
    fprintf(
        stderr,
        "factory_menu_demo: cannot lay out the display and input devices: %s\n",
        strerror(errno));
    return 1;
  }
  // Start-up as the program does it, for the parts that exist.
  parse_config();
  result_file_create(PCBA_RESULT_FILE, 1);
  result_file_create(PHONE_RESULT_FILE, 0);
  read_bin();
  config_supported_item();
  ui_set_key_wait_observer(on_wait);
  if (ui_init() != 0) return 1;
  menu_loops_reset();

  int result = 1;
  std::thread script([&] {
    result = run_script(dir);
    g_menu_loops.root_menu_stop = 1;
    press(114);  // wakes the root loop so it sees the stop
  });
  show_root_menu();
  script.join();
  // The input thread is still reading: leave without tearing it down.
  fflush(stdout);
  _exit(result);
}
