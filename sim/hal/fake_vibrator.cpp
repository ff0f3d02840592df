// The fake vibrator module: one device whose operations record.
#include "fake_vibrator.h"

#include <android/log.h>

namespace {

// Stands in for a vibrator by recording each operation and returning the result the script sets
// for it. open_vibrator allocates a device and fills in its function pointers, and close_vibrator
// deletes it, so a caller must not use the device after closing it. Script and record share one
// global without a lock, so calls must come from one thread at a time.
struct module_state {
  fake_vibrator_script script;
  std::vector<std::string> calls;
};

module_state vib;

// Every call goes to the log too, so a simulated run shows them.
void record(const std::string& call) {
  __android_log_print(ANDROID_LOG_INFO, "fake_vibrator", "%s", call.c_str());
  vib.calls.push_back(call);
}

int vibrator_on(vibrator_device_t*, unsigned int timeout_ms) {
  record("on " + std::to_string(timeout_ms));
  // A call scripted to fail is in the record all the same.
  return vib.script.on_result;
}

int vibrator_off(vibrator_device_t*) {
  record("off");
  return vib.script.off_result;
}

int close_vibrator(hw_device_t* dev) {
  record("close");
  delete reinterpret_cast<vibrator_device_t*>(dev);
  return 0;
}

int open_vibrator(const hw_module_t* module, const char* id,
                  hw_device_t** out) {
  record(std::string("open ") + id);
  // Only a negative value fails, leaving *out unset; a positive one still opens the device and
  // returns 0.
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

}  // namespace

namespace fake_vibrator {

hw_module_methods_t methods = {open_vibrator};

hw_module_t module = {
    HARDWARE_MODULE_TAG, 1,     0,        VIBRATOR_HARDWARE_MODULE_ID,
    "fake vibrator",     "sim", &methods, nullptr};

void set_script(const fake_vibrator_script& script) {
  vib.script = script;
  vib.calls.clear();
}

std::vector<std::string> calls() {
  return vib.calls;
}

void clear_calls() {
  vib.calls.clear();
}

}  // namespace fake_vibrator
