// A fake lights module ("lights") for tests: it opens the devices
// "backlight", "keyboard" and "buttons" (each can be made to fail), and
// records every open, light state and close in order (and logs it).
#pragma once

#include <hardware/lights.h>

#include <string>
#include <vector>

struct fake_lights_script {
  std::vector<std::string> failing_opens;  // device ids whose open fails
  int set_light_result = 0;                // what set_light returns
};

namespace fake_lights {

extern hw_module_t module;
// Its methods, for a shared object that exports a record of its own.
extern hw_module_methods_t methods;

// Uses `script` from now on and clears the record.
void set_script(const fake_lights_script& script);

// Registers the module with the host registry under `script`; the record
// and the open devices are forgotten.
void install(const fake_lights_script& script);
// The module leaves the registry.
void uninstall();

// In order: "open backlight", "set backlight ff323232" (the state's colour
// in hex; flash and brightness modes other than 0 are added as
// " flash=M on=N off=N brightness=M"), "close backlight".
std::vector<std::string> calls();
void clear_calls();

// Devices opened and not closed yet.
int devices_open();

}  // namespace fake_lights
