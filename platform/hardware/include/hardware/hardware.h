// Hardware modules: what the product code needs of the platform's module
// loader. A module is a record whose first member is `hw_module_t`; its
// `open` method creates a device record whose first member is `hw_device_t`.
// Each kind of module (bluetooth.h, gps.h, ...) declares its own records on
// top of these. On the host, modules come from a registry that tests fill
// (host_hal.h) or from shared objects under the phone root.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MAKE_TAG_CONSTANT(A, B, C, D) \
  (((A) << 24) | ((B) << 16) | ((C) << 8) | (D))
#define HARDWARE_MODULE_TAG MAKE_TAG_CONSTANT('H', 'W', 'M', 'T')
#define HARDWARE_DEVICE_TAG MAKE_TAG_CONSTANT('H', 'W', 'D', 'T')

// The name of the module record a module's shared object exports.
#define HAL_MODULE_INFO_SYM HMI
#define HAL_MODULE_INFO_SYM_AS_STR "HMI"

struct hw_module_t;
struct hw_module_methods_t;
struct hw_device_t;

typedef struct hw_module_t {
  uint32_t tag;  // HARDWARE_MODULE_TAG
  uint16_t module_api_version;
  uint16_t hal_api_version;
  const char* id;  // the id hw_get_module looks for ("bluetooth", "gps")
  const char* name;
  const char* author;
  struct hw_module_methods_t* methods;
  void* dso;  // the loaded shared object, or NULL
} hw_module_t;

typedef struct hw_module_methods_t {
  // Opens the module's device `id`; 0 and *device set, or a negative errno.
  int (*open)(const struct hw_module_t* module, const char* id,
              struct hw_device_t** device);
} hw_module_methods_t;

typedef struct hw_device_t {
  uint32_t tag;  // HARDWARE_DEVICE_TAG
  uint32_t version;
  struct hw_module_t* module;
  int (*close)(struct hw_device_t* device);
} hw_device_t;

// Finds the module `id`. Returns 0 with *module set, -ENOENT when there is
// none, -EINVAL when its shared object exports no module record of that id.
// A module, once found, stays loaded for the life of the process.
int hw_get_module(const char* id, const struct hw_module_t** module);

#ifdef __cplusplus
}
#endif
