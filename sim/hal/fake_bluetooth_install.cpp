// The fake Bluetooth module in the host registry, for tests.
#include <hardware/host_hal.h>

#include "fake_bluetooth.h"

namespace fake_bt {

void install(const fake_bt_script& script) {
  reset();
  set_script(script);
  host_hal_register(&module.common);
}

void uninstall() {
  reset();
  host_hal_unregister(BT_HARDWARE_MODULE_ID);
}

}  // namespace fake_bt
