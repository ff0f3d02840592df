// A fake Bluetooth module ("bluetooth") for the simulated phone. Like the
// real stack it calls the program's callbacks from a stack thread of its
// own (started by init, ended by cleanup), driven by a script: whether the
// adapter reports its state changes, the devices discovery finds (with
// duplicates, bad properties), whether it honours a cancel. Every operation
// is logged for tests to look at.
#pragma once

#include <hardware/bluetooth.h>
#include <stdint.h>

#include <chrono>
#include <string>
#include <vector>

struct fake_bt_device {
  static const int kNameSize = -1000000;  // name_len: the name's own size

  uint8_t addr[6] = {};
  std::string name;
  int addr_len = 6;          // the address property's len
  bool addr_null = false;    // the address property's val is NULL
  int name_len = kNameSize;  // the name property's len
  bool name_null = false;    // the name property's val is NULL
  bool has_rssi = true;      // a signal-strength property comes too
  int8_t rssi = -50;
};

struct fake_bt_script {
  int enable_status = BT_STATUS_SUCCESS;  // what enable returns
  bool reports_on = true;                 // enable is followed by the state ON
  bool reports_off = true;  // disable is followed by the state OFF
  bool honours_cancel = true;
  size_t found_after_cancel = 0;  // devices still reported after a cancel
  bool arms_wake_alarm = false;   // enable arms the callouts' wake alarm
  int state_delay_ms = 0;         // the adapter reports ON and OFF this late
  bool holds_discovery = false;   // discovery finds nothing until
                                  // finish_discovery()
  std::vector<fake_bt_device> devices;  // found by discovery, in order
};

namespace fake_bt {

// The module record and its open method, for the registry and the shared
// object.
extern bluetooth_module_t module;

// Uses `script` from now on and clears the operation log.
void set_script(const fake_bt_script& script);

// Registers the module with the host registry under the script (tests).
void install(const fake_bt_script& script);
// reset(), and the module leaves the registry.
void uninstall();
// Ends the stack thread and forgets the program's callbacks and the log.
void reset();

// The operations called so far, in order: "init", "set_os_callouts",
// "enable", "set_adapter_property 7 1 2", "start_discovery",
// "cancel_discovery", "disable", "cleanup".
std::vector<std::string> calls();
// Waits until the log holds `op`; false after `limit`.
bool wait_call(const std::string& op, std::chrono::milliseconds limit);

// Calls the adapter-state callback with `state` now, on a stack thread,
// as a late report after the program's time-out would; returns once it
// ran. False when init was never called.
bool report_adapter_state(int state);

// Lets a held discovery go on to its devices and its stop.
void finish_discovery();

// Times the wake alarm armed by enable has fired.
int wake_alarms_fired();

// Reads a script from a phone root's files (simulated runs): devices from
// `devices_file` ("AA:BB:CC:DD:EE:FF<TAB>name[<TAB>rssi]" lines), switches
// from `adapter_file` ("enable_status=N", "reports_on=0|1",
// "reports_off=0|1", "honours_cancel=0|1", "state_delay_ms=N" lines). A missing
// file leaves the defaults: a good phone's adapter and three devices in range.
fake_bt_script load_script(const std::string& devices_file,
                           const std::string& adapter_file);

}  // namespace fake_bt
