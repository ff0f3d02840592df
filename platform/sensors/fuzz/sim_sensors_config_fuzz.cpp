// The sensors.conf parser on arbitrary text: it must reject or accept
// without reading past the text or failing otherwise.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "sensors/sim_sensors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  phone_sensors::sim_sensors_from_text(reinterpret_cast<const char*>(data),
                                       size, &error);
  return 0;
}
