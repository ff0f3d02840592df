// The fake GPS module as the shared object a simulated phone installs as
// "/vendor/lib/hw/gps.default.so". Its open reads the sky from the root's
// file "host/gps/satellites" (the working folder is the phone root; see
// fake_gps.h) and repeats it every 200 ms while the receiver is started.
#include "fake_gps.h"

namespace {

const int kReportIntervalMs = 200;

int open_from_files(const hw_module_t* module, const char* id,
                    hw_device_t** device) {
  fake_gps::set_script(
      fake_gps::load_script("host/gps/satellites", kReportIntervalMs));
  return fake_gps::module.methods->open(module, id, device);
}

hw_module_methods_t file_methods = {open_from_files};

}  // namespace

extern "C" {
__attribute__((visibility("default")))
hw_module_t HAL_MODULE_INFO_SYM = {HARDWARE_MODULE_TAG,
                                   1,
                                   0,
                                   GPS_HARDWARE_MODULE_ID,
                                   "fake GPS receiver (scripted by a file)",
                                   "sim",
                                   &file_methods,
                                   nullptr};
}
