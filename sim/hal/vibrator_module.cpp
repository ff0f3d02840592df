// The fake vibrator module as the shared object a simulated phone installs
// as "/vendor/lib/hw/vibrator.default.so": its device opens and takes every
// on and off (logged under the tag "fake_vibrator").
#include "fake_vibrator.h"

extern "C" {
__attribute__((visibility("default")))
hw_module_t HAL_MODULE_INFO_SYM = {HARDWARE_MODULE_TAG,
                                   1,
                                   0,
                                   VIBRATOR_HARDWARE_MODULE_ID,
                                   "fake vibrator (every call logged)",
                                   "sim",
                                   &fake_vibrator::methods,
                                   nullptr};
}
