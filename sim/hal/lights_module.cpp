// The fake lights module as the shared object a simulated phone installs
// as "/vendor/lib/hw/lights.default.so": every device opens and every light
// state is taken (and logged under the tag "fake_lights").
#include "fake_lights.h"

extern "C" {
__attribute__((visibility("default")))
hw_module_t HAL_MODULE_INFO_SYM = {HARDWARE_MODULE_TAG,
                                   1,
                                   0,
                                   LIGHTS_HARDWARE_MODULE_ID,
                                   "fake lights (every state logged)",
                                   "sim",
                                   &fake_lights::methods,
                                   nullptr};
}
