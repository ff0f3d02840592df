// The fake Bluetooth module as the shared object a simulated phone installs
// as "/vendor/lib/hw/bluetooth.default.so". Each open reads the script from
// the root's files (the working folder is the phone root):
// "host/bluetooth/devices" and "host/bluetooth/adapter" (see fake_bluetooth.h).
#include "fake_bluetooth.h"

namespace {

int open_from_files(const hw_module_t* module, const char* id,
                    hw_device_t** device) {
  fake_bt::set_script(
      fake_bt::load_script("host/bluetooth/devices", "host/bluetooth/adapter"));
  return fake_bt::module.common.methods->open(module, id, device);
}

hw_module_methods_t file_methods = {open_from_files};

}  // namespace

extern "C" {
__attribute__((visibility("default")))
bluetooth_module_t HAL_MODULE_INFO_SYM = {
    {HARDWARE_MODULE_TAG, 1, 0, BT_HARDWARE_MODULE_ID,
     "fake Bluetooth stack (scripted by files)", "sim", &file_methods,
     nullptr}};
}
