// Module "lights": the light devices a program sets (LCD backlight,
// keyboard, buttons, ...). Each device takes a whole light state at a time.
#pragma once

#include <hardware/hardware.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LIGHTS_HARDWARE_MODULE_ID "lights"

// Device ids the module opens.
#define LIGHT_ID_BACKLIGHT "backlight"
#define LIGHT_ID_KEYBOARD "keyboard"
#define LIGHT_ID_BUTTONS "buttons"

#define LIGHT_FLASH_NONE 0
#define BRIGHTNESS_MODE_USER 0

typedef struct light_state_t {
  unsigned int color;  // 0xAARRGGBB
  int flashMode;
  int flashOnMS;
  int flashOffMS;
  int brightnessMode;
} light_state_t;

typedef struct light_device_t {
  struct hw_device_t common;
  // Sets the light; 0, or a negative errno.
  int (*set_light)(struct light_device_t* dev,
                   const struct light_state_t* state);
} light_device_t;

#ifdef __cplusplus
}
#endif
