// radio_items_demo: the factory test program's Bluetooth, Wi-Fi and GPS
// items on a laid-out simulated phone, each screen kept as a screenshot.
//
//   PHONE_ROOT=<root> radio_items_demo SHOT_DIR
//
// Brings the text UI up on the root's display, answers as the Wi-Fi
// supplicant on the control socket (from the root's host/wifi files), and
// runs the three items as the single-test menu runs them; the Bluetooth and
// GPS modules are the shared objects under "/vendor/lib/hw". After each item
// the screen it left is written as SHOT_DIR/NN-name.png. Exits 0 when every
// item passed.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "case_tables.h"
#include "common/key_queue.h"
#include "config_file.h"
#include "devices/sim_devices.h"
#include "fake_supplicant.h"
#include "platform/phone_root.h"
#include "result_store.h"
#include "test_items.h"
#include "ui_init.h"

namespace {

struct item {
  const char* shot;
  int (*start)(void);
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] != '/') {
    fprintf(stderr,
            "usage: radio_items_demo SHOT_DIR (an absolute host folder)\n");
    return 2;
  }
  std::string dir = argv[1];
  phone_root_init_laid_out("radio_items_demo");

  FakeSupplicant supplicant;
  supplicant.set_reply_source(FakeSupplicant::reply_from_root_files);
  std::string why;
  if (!supplicant.start(phone_path("/data/system/wpa_supplicant/sta"), &why)) {
    fprintf(stderr, "radio_items_demo: no supplicant: %s\n", why.c_str());
    return 1;
  }
  // Start-up as the program does it, for the parts the items need.
  parse_config();
  result_file_create(PCBA_RESULT_FILE, 1);
  read_bin();
  config_supported_item();
  if (ui_init() != 0) return 1;
  pcba_phone = 1;

  const item items[] = {
      {"01-bluetooth", test_bt_start},
      {"02-wifi", test_wifi_start},
      {"03-gps", test_gps_start},
  };
  int failures = 0;
  for (const item& it : items) {
    ui_test_begin();
    int verdict = it.start();
    ui_test_end();
    std::string path = dir + "/" + it.shot + ".png";
    bool shot = sim_screenshot(path.c_str()) == 0;
    printf("%s %s (verdict %d)\n", shot ? "wrote" : "FAILED", path.c_str(),
           verdict);
    failures += shot && verdict == 1 ? 0 : 1;
  }
  write_bin(PCBA_RESULT_FILE);
  supplicant.stop();
  // The input thread is still reading: leave without tearing it down.
  fflush(stdout);
  _exit(failures == 0 ? 0 : 1);
}
