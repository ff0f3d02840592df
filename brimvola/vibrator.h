// The vibrator module: loaded once, its device kept for the program's life.
#pragma once

// Loads the module "vibrator" and opens its device (the first call only).
// 0 when the device is there, else -1.
int vibOpen(void);
// Vibrates for `seconds`; 0, or -1 on a device error or without a device.
int vibTurnOn(int seconds);
// Stops; 0, or -1 on a device error or without a device.
int vibTurnOff(void);
// Nothing to do: the device stays loaded. 0.
int vibClose(void);
// Whether the device was opened (vibOpen succeeded).
bool vibIsOpen(void);

// Tests: closes the device and forgets the module.
void vib_reset(void);
