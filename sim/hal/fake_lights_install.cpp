// The fake lights and vibrator modules in the host registry, for tests.
#include <hardware/host_hal.h>

#include "fake_lights.h"
#include "fake_vibrator.h"

namespace fake_lights {

void install(const fake_lights_script& script) {
  set_script(script);
  host_hal_register(&module);
}

void uninstall() {
  host_hal_unregister(LIGHTS_HARDWARE_MODULE_ID);
}

}  // namespace fake_lights

namespace fake_vibrator {

void install(const fake_vibrator_script& script) {
  set_script(script);
  host_hal_register(&module);
}

void uninstall() {
  host_hal_unregister(VIBRATOR_HARDWARE_MODULE_ID);
}

}  // namespace fake_vibrator
