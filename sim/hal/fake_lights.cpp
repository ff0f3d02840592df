// The fake lights module: devices with a set_light that records.
#include "fake_lights.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <android/log.h>

namespace {

// Hands out light devices that record what is done to them instead of driving hardware. open_light
// allocates a fake_light for each open that succeeds and gives out a pointer to its embedded
// device; set_light and close_light cast that pointer back to reach the id. Script, record and
// open count sit in one global without a lock, so calls must come from one thread at a time.
struct fake_light {
  // Must stay the first member: the casts from light_device_t* and hw_device_t* rely on the same
  // address.
  light_device_t dev;
  std::string id;
};

struct module_state {
  fake_lights_script script;
  std::vector<std::string> calls;
  int open = 0;
};

module_state lights;

// Every call goes to the log too, so a simulated run shows them.
void record(const std::string& call) {
  __android_log_print(ANDROID_LOG_INFO, "fake_lights", "%s", call.c_str());
  lights.calls.push_back(call);
}

int set_light(light_device_t* dev, const light_state_t* state) {
  fake_light* light = reinterpret_cast<fake_light*>(dev);
  char text[96];
  snprintf(text, sizeof text, "set %s %08x", light->id.c_str(), state->color);
  std::string call = text;
  // One non-zero mode adds all four: only flashOnMS at 500 gives " flash=0 on=500 off=0
  // brightness=0".
  if (state->flashMode || state->flashOnMS || state->flashOffMS ||
      state->brightnessMode) {
    snprintf(text, sizeof text, " flash=%d on=%d off=%d brightness=%d",
             state->flashMode, state->flashOnMS, state->flashOffMS,
             state->brightnessMode);
    call += text;
  }
  record(call);
  return lights.script.set_light_result;
}

int close_light(hw_device_t* dev) {
  fake_light* light = reinterpret_cast<fake_light*>(dev);
  // Recorded before the delete, which frees the id as well.
  record("close " + light->id);
  lights.open--;
  delete light;
  return 0;
}

int open_light(const hw_module_t* module, const char* id, hw_device_t** out) {
  const std::vector<std::string>& failing = lights.script.failing_opens;
  if (std::find(failing.begin(), failing.end(), id) != failing.end()) {
    // A scripted failure is recorded but leaves *out and the open count alone.
    record(std::string("open ") + id + " failed");
    return -ENODEV;
  }
  fake_light* light = new fake_light();
  light->id = id;
  light->dev.common.tag = HARDWARE_DEVICE_TAG;
  light->dev.common.module = const_cast<hw_module_t*>(module);
  light->dev.common.close = close_light;
  light->dev.set_light = set_light;
  record(std::string("open ") + id);
  lights.open++;
  *out = &light->dev.common;
  return 0;
}

}  // namespace

namespace fake_lights {

hw_module_methods_t methods = {open_light};

hw_module_t module = {
    HARDWARE_MODULE_TAG, 1,     0,        LIGHTS_HARDWARE_MODULE_ID,
    "fake lights",       "sim", &methods, nullptr};

void set_script(const fake_lights_script& script) {
  lights.script = script;
  lights.calls.clear();
}

std::vector<std::string> calls() {
  return lights.calls;
}

void clear_calls() {
  lights.calls.clear();
}

int devices_open() {
  return lights.open;
}

}  // namespace fake_lights
