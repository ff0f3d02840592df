// A fake GPS module ("gps") for the simulated phone. Like a real module it
// reports from a thread it asks the program to create (the callbacks'
// create_thread_cb), and it holds the program's wake lock around each
// report. Tests send satellite reports one at a time; a simulated run's
// script repeats its reports while the receiver is started. Every operation
// is logged for tests to look at.
#pragma once

#include <hardware/gps.h>

#include <string>
#include <vector>

struct fake_gps_report {
  bool null_report = false;  // the callback gets NULL
  int num_svs = -1;          // the count reported; -1: the list's size
  std::vector<float> c_n0;   // carrier-to-noise density of each satellite
};

struct fake_gps_script {
  int init_status = 0;                  // what init returns
  int start_status = 0;                 // what start returns
  bool open_fails = false;              // the module's open fails
  bool no_interface = false;            // the device hands out no interface
  bool hold_init = false;               // init waits for release_init()
  std::vector<fake_gps_report> repeat;  // sent in turn while started
  int interval_ms = 0;                  // between two of them; 0: never
};

namespace fake_gps {

extern hw_module_t module;

// Uses `script` from now on and clears the operation log.
void set_script(const fake_gps_script& script);

// Registers the module with the host registry under the script (tests).
void install(const fake_gps_script& script);
// reset(), and the module leaves the registry.
void uninstall();
// Ends (joins) the reporting thread and forgets the program's callbacks and
// the log.
void reset();

// The operations called so far, in order: "open", "init", "start", "stop",
// "cleanup", "delete_aiding_data 65535".
std::vector<std::string> calls();

// Sends one report from the reporting thread and returns once the
// program's callback returned; false when there is no reporting thread
// (no successful init yet).
bool send_report(const fake_gps_report& report);

// Lets an init held by the script's hold_init go on (and later ones too).
void release_init();

// How often the program's create_thread_cb was asked for a thread.
int threads_created();

// A simulated run's script from a phone root's file: one satellite a line,
// its carrier-to-noise density in dB-Hz ('#' starts a comment), reported
// every `interval_ms`. A missing file gives a good phone's sky: six
// satellites, the strongest at 41 dB-Hz.
fake_gps_script load_script(const std::string& satellites_file,
                            int interval_ms);

}  // namespace fake_gps
