// The host's module registry, for tests: a module record registered here is
// what hw_get_module finds for its id, ahead of any shared object under the
// phone root ("<root>/vendor/lib/hw/<id>.default.so", exporting "HMI").
#pragma once

#include <hardware/hardware.h>

#ifdef __cplusplus
extern "C" {
#endif

// Registers `module` under module->id, replacing an earlier one of that id.
// The record must outlive its registration. Returns 0, or -1 for a record
// without an id or a full registry (16 ids).
int host_hal_register(const hw_module_t* module);

// Forgets the module registered under `id` (nothing when there is none).
void host_hal_unregister(const char* id);

// Forgets every registered module; loaded shared objects stay loaded.
void host_hal_reset(void);

#ifdef __cplusplus
}
#endif
