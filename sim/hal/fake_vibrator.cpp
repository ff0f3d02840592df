// The fake vibrator module: one device whose operations record.
#include "fake_vibrator.h"

#include <hardware/host_hal.h>

namespace {

struct module_state {
  fake_vibrator_script script;
  std::vector<std::string> calls;
};

module_state vib;

int vibrator_on(vibrator_device_t*, unsigned int timeout_ms) {
  vib.calls.push_back("on " + std::to_string(timeout_ms));
  return vib.script.on_result;
}

int vibrator_off(vibrator_device_t*) {
  vib.calls.push_back("off");
  return vib.script.off_result;
}

int close_vibrator(hw_device_t* dev) {
  vib.calls.push_back("close");
  delete reinterpret_cast<vibrator_device_t*>(dev);
  return 0;
}

int open_vibrator(const hw_module_t* module, const char* id,
                  hw_device_t** out) {
  vib.calls.push_back(std::string("open ") + id);
  if (vib.script.open_result < 0) return vib.script.open_result;
  vibrator_device_t* dev = new vibrator_device_t();
  dev->common.tag = HARDWARE_DEVICE_TAG;
  dev->common.module = const_cast<hw_module_t*>(module);
  dev->common.close = close_vibrator;
  dev->vibrator_on = vibrator_on;
  dev->vibrator_off = vibrator_off;
  *out = &dev->common;
  return 0;
}

hw_module_methods_t methods = {open_vibrator};

}  // namespace

namespace fake_vibrator {

hw_module_t module = {
    HARDWARE_MODULE_TAG, 1,     0,        VIBRATOR_HARDWARE_MODULE_ID,
    "fake vibrator",     "sim", &methods, nullptr};

void install(const fake_vibrator_script& script) {
  vib.script = script;
  vib.calls.clear();
  host_hal_register(&module);
}

void uninstall() {
  host_hal_unregister(VIBRATOR_HARDWARE_MODULE_ID);
}

std::vector<std::string> calls() {
  return vib.calls;
}

void clear_calls() {
  vib.calls.clear();
}

}  // namespace fake_vibrator
