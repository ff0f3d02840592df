// A fake NFC controller module ("nfc_nci") for the simulated phone: an NCI
// responder on a thread of its own, started by the HAL open and joined by
// the HAL close. It answers the open (event or reset answer), the commands
// the program writes, the core-initialisation hand-over, and later reports
// a tag held to the antenna, all as its script says. Every operation is
// logged for tests to look at.
#pragma once

#include <hardware/nfc.h>

#include <string>
#include <vector>

struct fake_nfc_script {
  enum open_answer { kOpenEvent, kResetPacket, kOpenSilent };
  bool device_open_fails = false;  // the module's open of "nci" fails
  open_answer open = kOpenEvent;   // what follows the HAL open
  int open_status = 0;             // the open event's status
  bool answer_commands = true;     // commands get their answers
  bool post_init = true;           // event 2 follows core_initialized
  int post_init_status = 0;
  // The callbacks of the open and of core_initialized are called inside
  // those operations, before they return.
  bool synchronous = false;
  bool tag = true;  // a tag notification once polling started
  int tag_interface = 2, tag_protocol = 4;
  int tag_delay_ms = 20;         // after the discovery command
  bool oversize_packet = false;  // the tag packet is 300 bytes long
};

namespace fake_nfc {

extern hw_module_t module;

// Uses `script` from now on and clears the log and the counters.
void set_script(const fake_nfc_script& script);

// Registers the module with the host registry under the script (tests).
void install(const fake_nfc_script& script);
// reset(), and the module leaves the registry.
void uninstall();
// Stops the responder (as a HAL close would) and clears log and counters.
void reset();

// The operations so far, in order: "device open", "open", "write <hex>",
// "core_initialized", "close", "device close".
std::vector<std::string> calls();

// How often the HAL and the device were closed.
int hal_closes();
int device_closes();

// A simulated run's script from a phone root's file of words (one line):
// "open=event|reset|none", "open_status=N", "tag=I,P|none",
// "tag_delay_ms=N". A missing file gives a good controller with a type 4
// tag reported a second after polling starts.
fake_nfc_script load_script(const std::string& file);

}  // namespace fake_nfc
