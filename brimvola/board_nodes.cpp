// OTG, flash and headset nodes. All on the main thread.
#include "board_nodes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "brim_log.h"
#include "node_read.h"
#include "platform/command_runner.h"

namespace {

const char kOtgSupport[] = "/sys/bus/platform/drivers/dwc_otg/is_support_otg";
const char kOtgHostEnable[] = "/sys/devices/20200000.usb/host_enable";
const char kOtgStatus[] = "/sys/devices/20200000.usb/otg_status";
const char kOtgDisable[] =
    "echo disable > /sys/devices/20200000.usb/host_enable";
const char kVbusOn[] = "echo on > /sys/devices/20200000.usb/vbus_control";
const char kVbusOff[] = "echo off > /sys/devices/20200000.usb/vbus_control";
const char kFlashFormat[] = "echo 0x%02x > /sys/class/misc/zelq_flash/test";
const char kHeadsetState[] = "/sys/kernel/headset/state";

}  // namespace

int otg_is_support(void) {
  // Two characters and the terminator; only the first is compared, so a trailing newline does no
  // harm.
  char text[3];
  if (node_read_text(kOtgSupport, text, 2) > 0 && text[0] == '1') {
    BLOGD("otg is support");
    return 1;
  }
  BLOGD("otg is not support");
  return 0;
}

int otgDisable(void) {
  if (!otg_is_support()) return -1;
  // The shell's result is not used: the node read back below decides.
  phone_system(kOtgDisable);
  char text[9];
  // Exactly the 8 letters of "disabled" are read, which leaves out a trailing newline that would
  // break the comparison.
  if (node_read_text(kOtgHostEnable, text, 8) != 8) return -1;
  return strcmp(text, "disabled") == 0 ? 0 : -1;
}

int otgIdStatus(void) {
  if (!otg_is_support()) return -1;
  char text[5];
  if (node_read_text(kOtgStatus, text, 4) < 0) return -1;
  BLOGD("otg_status = %s", text);
  // Four characters hold "high" without its newline; any other text, such as "low" or an empty
  // read, counts as low.
  return strcmp(text, "high") == 0 ? 1 : 0;
}

int otgVbusOpen(void) {
  if (!otg_is_support()) return -1;
  phone_system(kVbusOn);
  // 0 means that OTG is supported, not that the echo worked.
  return 0;
}

int otgVbusClose(void) {
  if (!otg_is_support()) return -1;
  phone_system(kVbusOff);
  return 0;
}

int flashlightSetValue(int value) {
  // The value is formatted as two hex digits: nothing of the request can
  // reach the shell but those.
  char cmd[64];
  // The mask keeps the low byte, so 0x105 is sent as 0x05 and -1 as 0xff.
  snprintf(cmd, sizeof cmd, kFlashFormat, (unsigned)value & 0xffu);
  int ret = phone_system(cmd);
  BLOGD("cmd = %s,ret = %d", cmd, ret);
  return ret == 0 ? 0 : -1;
}

int headsetPlugState(void) {
  char text[16];
  bool opened = false;
  node_read_text(kHeadsetState, text, sizeof text - 1, &opened);
  if (!opened) return 0xff;
  // Only the low 8 bits are kept, so a state of 256 reads as 0, and 255 looks the same as a node
  // that did not open.
  return atoi(text) & 0xff;
}
