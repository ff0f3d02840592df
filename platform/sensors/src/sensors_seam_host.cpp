// The sensors service registry of the host build: a test's provider, or
// else the simulated service that "<root>/host/sensors/sensors.conf"
// configures (read once per process; no file, no service).
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>

#include "platform/phone_root.h"
#include "sensors/sim_sensors.h"

namespace phone_sensors {

namespace {

struct registry_state {
  std::mutex mutex;
  sensors_provider provider;                  // guarded by mutex
  std::shared_ptr<SimSensorsService> loaded;  // guarded by mutex
  bool load_tried = false;                    // guarded by mutex
};

registry_state& registry() {
  static registry_state r;
  return r;
}

std::shared_ptr<SimSensorsService> load_configured_locked(registry_state& r) {
  if (r.load_tried) return r.loaded;
  r.load_tried = true;
  FILE* f = fopen(phone_path(SIM_SENSORS_CONF), "re");
  if (f == nullptr) return nullptr;
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  fclose(f);
  std::string error;
  r.loaded = sim_sensors_from_text(text.data(), text.size(), &error);
  if (r.loaded == nullptr) {
    fprintf(stderr, "sensors service: %s: %s\n", SIM_SENSORS_CONF,
            error.c_str());
    return nullptr;
  }
  r.loaded->setJournalFile(SIM_SENSORS_JOURNAL);
  r.loaded->setHoldFile(SIM_SENSORS_HOLD);
  return r.loaded;
}

}  // namespace

void sensors_set_provider(sensors_provider provider) {
  registry_state& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.provider = std::move(provider);
}

std::shared_ptr<ISensors> sensors_get_service(const char* instance) {
  registry_state& r = registry();
  sensors_provider provider;
  std::shared_ptr<SimSensorsService> service;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    provider = r.provider;
    if (!provider) service = load_configured_locked(r);
  }
  // The provider runs unlocked: it may take its own time or locks.
  if (provider) return provider(instance);
  if (instance == nullptr || strcmp(instance, "default") != 0) return nullptr;
  if (service == nullptr || !service->answerGetService()) return nullptr;
  return service;
}

}  // namespace phone_sensors
