// The OTG port, the flash LED and the headset jack, through their sysfs
// nodes (the flash and the OTG controls through shell echos).
#pragma once

// 1 when the OTG controller says it is supported, else 0.
int otg_is_support(void);
// Switches the host role off: 0 when the controller then reads "disabled",
// else -1 (also when OTG is unsupported).
int otgDisable(void);
// The ID pin: 1 high, 0 low, -1 unsupported or unreadable.
int otgIdStatus(void);
// VBUS on or off: 0, or -1 when OTG is unsupported.
int otgVbusOpen(void);
int otgVbusClose(void);

// Sends `value` to the flash control node: 0 when the shell succeeded,
// else -1.
int flashlightSetValue(int value);

// The headset jack's state (8 bits), 0xFF when its node cannot be opened.
int headsetPlugState(void);
