// The fake NFC controller module in the host registry, for tests.
#include <hardware/host_hal.h>

#include "fake_nfc.h"

namespace fake_nfc {

void install(const fake_nfc_script& script) {
  reset();
  set_script(script);
  host_hal_register(&module);
}

void uninstall() {
  reset();
  host_hal_unregister(NFC_NCI_HARDWARE_MODULE_ID);
}

}  // namespace fake_nfc
