// The host's module loader: registered records first, then the module's
// shared object under the phone root. Loaded objects stay loaded, as they do
// on the phone.
#include <dlfcn.h>
#include <errno.h>
#include <hardware/hardware.h>
#include <hardware/host_hal.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "platform/phone_root.h"

namespace {

const int kMaxModules = 16;

// Folder of the modules' shared objects, named "<id>.default.so".
const char kModuleDir[] = "/vendor/lib/hw";

struct hal_registry {
  pthread_mutex_t lock;
  const hw_module_t* registered[kMaxModules];  // guarded by lock
  const hw_module_t* loaded[kMaxModules];      // guarded by lock; never freed
};

hal_registry registry = {PTHREAD_MUTEX_INITIALIZER, {}, {}};

const hw_module_t* find_in(const hw_module_t* const* list, const char* id) {
  for (int i = 0; i < kMaxModules; i++)
    if (list[i] != NULL && strcmp(list[i]->id, id) == 0) return list[i];
  return NULL;
}

bool store_in(const hw_module_t** list, const hw_module_t* module) {
  for (int i = 0; i < kMaxModules; i++)
    if (list[i] == NULL || strcmp(list[i]->id, module->id) == 0) {
      list[i] = module;
      return true;
    }
  return false;
}

// Loads "<id>.default.so"; 0 with *module, or a negative errno.
int load_module(const char* id, const hw_module_t** module) {
  char path[256];
  snprintf(path, sizeof(path), "%s/%s.default.so", kModuleDir, id);
  void* dso = dlopen(phone_path(path), RTLD_NOW | RTLD_LOCAL);
  if (dso == NULL) return -ENOENT;
  hw_module_t* found = (hw_module_t*)dlsym(dso, HAL_MODULE_INFO_SYM_AS_STR);
  if (found == NULL || found->id == NULL || strcmp(found->id, id) != 0) {
    fprintf(stderr, "hw_get_module: %s holds no module \"%s\"\n", path, id);
    dlclose(dso);
    return -EINVAL;
  }
  found->dso = dso;
  *module = found;
  return 0;
}

}  // namespace

extern "C" int hw_get_module(const char* id, const hw_module_t** module) {
  if (id == NULL || module == NULL) return -EINVAL;
  // The id becomes a file name: nothing but a plain name may reach it.
  if (!phone_is_plain_name(id)) return -ENOENT;
  pthread_mutex_lock(&registry.lock);
  const hw_module_t* found = find_in(registry.registered, id);
  if (found == NULL) found = find_in(registry.loaded, id);
  int rc = 0;
  if (found == NULL) {
    rc = load_module(id, &found);
    if (rc == 0 && !store_in(registry.loaded, found)) rc = -ENOMEM;
  }
  pthread_mutex_unlock(&registry.lock);
  if (rc == 0) *module = found;
  return rc;
}

extern "C" int host_hal_register(const hw_module_t* module) {
  if (module == NULL || module->id == NULL) return -1;
  pthread_mutex_lock(&registry.lock);
  bool stored = store_in(registry.registered, module);
  pthread_mutex_unlock(&registry.lock);
  return stored ? 0 : -1;
}

extern "C" void host_hal_unregister(const char* id) {
  if (id == NULL) return;
  pthread_mutex_lock(&registry.lock);
  for (int i = 0; i < kMaxModules; i++)
    if (registry.registered[i] != NULL &&
        strcmp(registry.registered[i]->id, id) == 0)
      registry.registered[i] = NULL;
  pthread_mutex_unlock(&registry.lock);
}

extern "C" void host_hal_reset(void) {
  pthread_mutex_lock(&registry.lock);
  memset(registry.registered, 0, sizeof(registry.registered));
  pthread_mutex_unlock(&registry.lock);
}
