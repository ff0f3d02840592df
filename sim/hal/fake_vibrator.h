// A fake vibrator module ("vibrator") for tests: its device "vibrator"
// records (and logs) every open, on, off and close; open, on and off can
// fail.
#pragma once

#include <hardware/vibrator.h>

#include <string>
#include <vector>

struct fake_vibrator_script {
  int open_result = 0;  // a negative errno makes the open fail
  int on_result = 0;    // what vibrator_on returns
  int off_result = 0;   // what vibrator_off returns
};

namespace fake_vibrator {

extern hw_module_t module;
// Its methods, for a shared object that exports a record of its own.
extern hw_module_methods_t methods;

// Uses `script` from now on and clears the record.
void set_script(const fake_vibrator_script& script);

// Registers the module with the host registry under `script` and clears
// the record.
void install(const fake_vibrator_script& script);
// The module leaves the registry.
void uninstall();

// In order: "open vibrator", "on 2000" (milliseconds), "off", "close".
std::vector<std::string> calls();
void clear_calls();

}  // namespace fake_vibrator
