// The vibrator, the backlights and the flash as the output-device tests
// drive them through their sysfs nodes, and the flash worker that the
// flashlight and back-camera tests run.
#pragma once

#include <atomic>

#define VIBRATOR_NODE "/sys/class/timed_output/vibrator/enable"
#define LCD_BACKLIGHT_NODE "/sys/class/backlight/zelq_backlight/brightness"
#define LCD_BACKLIGHT_MAX_NODE \
  "/sys/class/backlight/zelq_backlight/max_brightness"
#define KEY_BACKLIGHT_NODE "/sys/class/leds/keyboard-backlight/brightness"
#define KEY_BACKLIGHT_MAX_NODE \
  "/sys/class/leds/keyboard-backlight/max_brightness"
#define LED_RED_NODE "/sys/class/leds/red/brightness"
#define LED_GREEN_NODE "/sys/class/leds/green/brightness"
#define LED_BLUE_NODE "/sys/class/leds/blue/brightness"
#define FLASH_NODE "/sys/class/misc/zelq_flash/test"

// Vibrates for `ms` milliseconds (the driver times it). 0, or -1 when the
// node does not open (logged).
int enable_vibrator(int ms);

// Set a backlight level; a node that does not open is logged and the level
// dropped.
void en_lcd_backlight(int level);
void en_key_backlight(int level);

// The number in a maximum-brightness node, read as up to 8 decimal bytes:
// -1 when the node does not open, 0 when it holds nothing.
int read_max_brightness(const char* path);

// Flash 0 (id 0), flash 1 (id 1) or both, flash 0 first (id -1) on or off:
// the driver's commands "0x10", "0x20" (on) and "0x11", "0x21" (off), each
// written with a newline as a shell's echo writes it. Other ids do nothing.
// 0, or -1 when a command could not be written.
int open_flash_light(int id);
int close_flash_light(int id);

// 1 while the flash worker is to run (initially 1); set by its starter.
extern std::atomic<int> flashthread_run;

// The flash worker: the mode is case 8's support value: 2 steady (both
// flashes on, switched on in turn every 500 ms), 1 blinking (one flash at a
// time, one second each), any other value no light. Both flashes are off
// when it ends.
void* flash_thread(void* arg);
