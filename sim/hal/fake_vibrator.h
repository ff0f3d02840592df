// A fake vibrator module ("vibrator") for tests: its device "vibrator"
// records every open, on, off and close; open, on and off can fail.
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

// Registers the module with the host registry under `script` and clears
// the record.
void install(const fake_vibrator_script& script);
// The module leaves the registry.
void uninstall();

// In order: "open vibrator", "on 2000" (milliseconds), "off", "close".
std::vector<std::string> calls();
void clear_calls();

}  // namespace fake_vibrator
