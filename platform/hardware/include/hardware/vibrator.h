// Module "vibrator": one device that vibrates for a time or stops.
#pragma once

#include <hardware/hardware.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VIBRATOR_HARDWARE_MODULE_ID "vibrator"
#define VIBRATOR_DEVICE_ID_MAIN "vibrator"

typedef struct vibrator_device_t {
  struct hw_device_t common;
  // Vibrates for `timeout_ms`; 0, or a negative errno.
  int (*vibrator_on)(struct vibrator_device_t* dev, unsigned int timeout_ms);
  // Stops; 0, or a negative errno.
  int (*vibrator_off)(struct vibrator_device_t* dev);
} vibrator_device_t;

#ifdef __cplusplus
}
#endif
