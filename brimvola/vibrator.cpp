// The vibrator module. All on the main thread.
#include "vibrator.h"

#include <errno.h>
#include <hardware/vibrator.h>
#include <string.h>

#include "brim_log.h"

namespace {

// `tried` is set before the lookup starts, so a failed lookup is not repeated: later vibOpen calls
// find `dev` null and return -1 until vib_reset clears the record.
struct vib_state {
  bool tried;  // the module was looked for (once only)
  bool loaded;
  vibrator_device_t* dev;
};

vib_state s_vib;

bool vib_ready(void) {
  if (s_vib.loaded && s_vib.dev != nullptr) return true;
  BLOGE("vibrator not loaded");
  return false;
}

}  // namespace

int vibOpen(void) {
  if (!s_vib.tried) {
    s_vib.tried = true;
    BLOGD("Loading VIBRATOR HAL lib + extensions");
    const hw_module_t* module = nullptr;
    hw_device_t* dev = nullptr;
    int err = hw_get_module(VIBRATOR_HARDWARE_MODULE_ID, &module);
    if (err == 0) {
      // A module without an open method counts as -EINVAL, and an open that reports success but
      // hands out no device becomes -ENODEV, so an `err` of 0 means there is a device.
      err = module->methods && module->methods->open
                ? module->methods->open(module, VIBRATOR_DEVICE_ID_MAIN, &dev)
                : -EINVAL;
      if (err == 0 && dev == nullptr) err = -ENODEV;
    }
    BLOGD("VIBRATOR HAL library loaded (%s)", strerror(-err));
    if (err < 0) {
      BLOGE("VIBRATOR load lib Fail");
      return -1;
    }
    // The cast works because a vibrator_device_t begins with its hw_device_t, the member `common`.
    s_vib.dev = reinterpret_cast<vibrator_device_t*>(dev);
  } else if (s_vib.dev == nullptr) {
    BLOGE("sVibDevice=NULL");
    return -1;
  }
  s_vib.loaded = true;
  return 0;
}

int vibTurnOn(int seconds) {
  if (!vib_ready() || s_vib.dev->vibrator_on == nullptr) return -1;
  // The device takes milliseconds: 3 seconds are passed as 3000.
  int ret = s_vib.dev->vibrator_on(s_vib.dev, (unsigned int)seconds * 1000u);
  if (ret != 0) {
    BLOGE("vibrator on error: %s(%d)", strerror(-ret), ret);
    return -1;
  }
  BLOGD("vibrator on %d s", seconds);
  return 0;
}

int vibTurnOff(void) {
  if (!vib_ready() || s_vib.dev->vibrator_off == nullptr) return -1;
  return s_vib.dev->vibrator_off(s_vib.dev) != 0 ? -1 : 0;
}

int vibClose(void) {
  return 0;
}

bool vibIsOpen(void) {
  return s_vib.loaded && s_vib.dev != nullptr;
}

void vib_reset(void) {
  // The close comes before the clearing, which drops the only pointer to the device. Afterwards
  // vibOpen looks for the module again.
  if (s_vib.dev != nullptr && s_vib.dev->common.close != nullptr)
    s_vib.dev->common.close(&s_vib.dev->common);
  s_vib = vib_state();
}
