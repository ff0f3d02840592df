// The lights module (LCD backlight, keyboard and buttons lights) and the
// RGB indicator LED's sysfs nodes.
#pragma once

#define LIGHT_SLOTS 8
#define LIGHT_INDEX_BACKLIGHT 0
#define LIGHT_INDEX_KEYBOARD 1
#define LIGHT_INDEX_BUTTONS 2

#define RGB_ON_LEVEL 200

// Loads the module "lights" and opens its devices "backlight", "keyboard"
// and "buttons" into slots 0, 1 and 2 (a device that does not open leaves
// its slot empty), then switches the screen on. 0, or -1 without the module.
int lightOpen(void);
// Sets the light of `slot` to `level` (8 bits, grey). Slot 0 first switches
// the keyboard-backlight LED off. Returns the device's result, or -1 when
// the module is not open or the slot is out of range or empty.
int set_light(int slot, int level);
// The LCD backlight (slot 0) and the buttons light (slot 2): 0 when set,
// the device's error, or -1 without the device.
int lightSetLCD(int level);
int lightSetButtons(int level);
// The key light: the buttons device (slot 2), as the board wires it.
int lightSetKeypad(int level);
// RGB LED `index` (0 red, 1 green, 2 blue) on (level 200, then 200 ms), or
// with on = 0 all three off; other combinations change nothing. -1 when a
// colour's LED folder is missing, else 0.
int lightSetRgb(int index, int on);
// Closes the open devices and forgets the module; 0.
int lightClose(void);

// Tests: lightClose and back to the start state.
void lights_reset(void);
