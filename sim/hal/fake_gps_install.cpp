// The fake GPS module in the host registry, for tests.
#include <hardware/host_hal.h>

#include "fake_gps.h"

namespace fake_gps {

void install(const fake_gps_script& script) {
  reset();
  set_script(script);
  host_hal_register(&module);
}

void uninstall() {
  reset();
  host_hal_unregister(GPS_HARDWARE_MODULE_ID);
}

}  // namespace fake_gps
