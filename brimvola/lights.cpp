// The lights module and the RGB LED. All on the main thread.
#include "lights.h"

#include <hardware/lights.h>
#include <string.h>
#include <unistd.h>

#include "brim_log.h"
#include "platform/command_runner.h"
#include "platform/phone_root.h"
#include "sleeper.h"
#include "sysfs_value.h"
#include "wake_lock.h"

namespace {

// Drives the phone's lights by two routes: the lights hardware module for the LCD and buttons, and
// sysfs nodes for the RGB LED. lightOpen fills a table of device slots, the LCD and buttons
// setters go through set_slot and set_light to reach a slot's device, and lightClose empties the
// table again. A non-null module pointer marks the open state, so lightOpen must succeed before a
// module light can be set. The RGB calls need no opening and depend only on their LED folders.
const char* const kDeviceIds[] = {LIGHT_ID_BACKLIGHT, LIGHT_ID_KEYBOARD,
                                  LIGHT_ID_BUTTONS};
const char kKeyboardLedDir[] = "/sys/class/leds/keyboard-backlight";
const char kKeyboardLedOff[] =
    "echo 0 > /sys/class/leds/keyboard-backlight/brightness";
const char* const kRgbDirs[] = {"/sys/class/leds/red", "/sys/class/leds/green",
                                "/sys/class/leds/blue"};
const char* const kRgbNodes[] = {"/sys/class/leds/red/brightness",
                                 "/sys/class/leds/green/brightness",
                                 "/sys/class/leds/blue/brightness"};
const long kRgbOnMs = 200;
const long kRgbStepMs = 1;

struct lights_state {
  const hw_module_t* module;
  light_device_t* slots[LIGHT_SLOTS];
};

lights_state s_lights;

light_state_t grey_state(int level) {
  light_state_t state;
  memset(&state, 0, sizeof state);
  // Only the low 8 bits count, and the multiplication copies them into red, green and blue: level
  // 127 (0x7f) becomes 0xff7f7f7f, while 256 wraps to 0.
  unsigned int v = (unsigned int)level & 0xff;
  state.color = 0xff000000u | (v * 0x010101u);
  state.flashMode = LIGHT_FLASH_NONE;
  state.brightnessMode = BRIGHTNESS_MODE_USER;
  return state;
}

// Indexes the table without a range check, so callers must pass one of the fixed slot constants.
// Before lightOpen the slots are null, which gives -1 here.
int set_slot(int slot, int level, const char* what) {
  if (s_lights.slots[slot] == nullptr) {
    BLOGE("No %s light device", what);
    return -1;
  }
  int err = set_light(slot, level);
  if (err != 0) {
    BLOGE("set %s backlight( %d ) Fail(%d)!", what, level, err);
    return err;
  }
  BLOGD("set %s backlight( %d ) OK.", what, level);
  return 0;
}

}  // namespace

int lightOpen(void) {
  // Repeated opens are harmless: the devices are kept, and the screen is not switched on again.
  if (s_lights.module != nullptr) {
    BLOGD("ligth alread opened!");
    return 0;
  }
  memset(s_lights.slots, 0, sizeof s_lights.slots);
  const hw_module_t* module = nullptr;
  int err = hw_get_module(LIGHTS_HARDWARE_MODULE_ID, &module);
  if (err != 0 || module == nullptr) {
    BLOGE("hw_get_module('%s') error: %d", LIGHTS_HARDWARE_MODULE_ID, err);
    return -1;
  }
  s_lights.module = module;
  // The position in kDeviceIds is the slot number, so its order must match the LIGHT_INDEX
  // constants. A device that fails leaves a null slot and the loop goes on, so 0 means the module
  // was found, not that every light works.
  for (int i = 0; i < (int)(sizeof kDeviceIds / sizeof kDeviceIds[0]); i++) {
    hw_device_t* dev = nullptr;
    if (module->methods && module->methods->open &&
        module->methods->open(module, kDeviceIds[i], &dev) == 0 && dev)
      s_lights.slots[i] = reinterpret_cast<light_device_t*>(dev);
    else
      BLOGE("open light device '%s' failed", kDeviceIds[i]);
  }
  set_screen_state(1);
  return 0;
}

int set_light(int slot, int level) {
  if (s_lights.module == nullptr) {
    BLOGE("light not opened!");
    return -1;
  }
  // A slot out of range or without a device has nothing to set.
  if (slot < 0 || slot >= LIGHT_SLOTS) {
    BLOGE("assert failed: light slot %d out of range", slot);
    return -1;
  }
  light_device_t* dev = s_lights.slots[slot];
  if (dev == nullptr || dev->set_light == nullptr) {
    BLOGE("assert failed: light slot %d is empty", slot);
    return -1;
  }
  if (slot == LIGHT_INDEX_BUTTONS) BLOGD("####LIGHT_INDEX_BUTTONS off lcd");
  if (slot == LIGHT_INDEX_BACKLIGHT) {
    // This runs on every backlight change, so a stepped sequence issues the command once per step.
    phone_system(kKeyboardLedOff);
    BLOGD("####LIGHT_INDEX_BACKLIGHT off led");
  }
  light_state_t state = grey_state(level);
  return dev->set_light(dev, &state);
}

int lightSetLCD(int level) {
  return set_slot(LIGHT_INDEX_BACKLIGHT, level, "LCD");
}

int lightSetButtons(int level) {
  return set_slot(LIGHT_INDEX_BUTTONS, level, "buttons");
}

int lightSetKeypad(int level) {
  // Whether the keyboard LED exists changes nothing: the key light is the
  // buttons device.
  (void)access(phone_path(kKeyboardLedDir), F_OK);
  return lightSetButtons(level);
}

int lightSetRgb(int index, int on) {
  // All three folders must exist even when one colour is addressed, and also for switching off.
  for (const char* dir : kRgbDirs)
    if (access(phone_path(dir), F_OK) != 0) return -1;
  BLOGD("lightSetRgb index =%d, brightness = %d", index, on);
  // An index outside 0 to 2 with on = 1 writes nothing and still returns 0.
  if (on == 1 && index >= 0 && index <= 2) {
    LedSetValue(kRgbNodes[index], RGB_ON_LEVEL);
    brim_sleep_ms(kRgbOnMs);
  } else if (on == 0) {
    LedSetValue(kRgbNodes[0], 0);
    brim_sleep_ms(kRgbStepMs);
    LedSetValue(kRgbNodes[1], 0);
    brim_sleep_ms(kRgbStepMs);
    LedSetValue(kRgbNodes[2], 0);
  }
  return 0;
}

int lightClose(void) {
  // The devices are closed before the module is forgotten: nothing may
  // keep pointing into a module that is gone, and a new open starts clean.
  for (light_device_t*& dev : s_lights.slots) {
    if (dev != nullptr && dev->common.close != nullptr)
      dev->common.close(&dev->common);
    dev = nullptr;
  }
  s_lights.module = nullptr;
  return 0;
}

void lights_reset(void) {
  lightClose();
}
