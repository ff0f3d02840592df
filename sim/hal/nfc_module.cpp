// The fake NFC controller module as the shared object a simulated phone
// installs as "/vendor/lib/hw/nfc_nci.default.so". Its open reads the
// script from the root's file "host/nfc/controller" (the working folder is
// the phone root; see fake_nfc.h).
#include "fake_nfc.h"

namespace {

int open_from_files(const hw_module_t* module, const char* id,
                    hw_device_t** device) {
  fake_nfc::set_script(fake_nfc::load_script("host/nfc/controller"));
  return fake_nfc::module.methods->open(module, id, device);
}

hw_module_methods_t file_methods = {open_from_files};

}  // namespace

extern "C" {
__attribute__((visibility("default")))
hw_module_t HAL_MODULE_INFO_SYM = {HARDWARE_MODULE_TAG,
                                   1,
                                   0,
                                   NFC_NCI_HARDWARE_MODULE_ID,
                                   "fake NFC controller (scripted by a file)",
                                   "sim",
                                   &file_methods,
                                   nullptr};
}
