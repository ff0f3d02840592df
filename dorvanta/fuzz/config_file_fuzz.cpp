// The factory configuration file: any text, then the support-filtered lists
// built from it. The tables must stay within their bounds and terminated.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "case_tables.h"
#include "config_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  parse_config_text((const char*)data, size);
  config_supported_item();
  if (g_config.key_info_count < 0 || g_config.key_info_count > KEY_INFO_MAX)
    abort();
  for (int role = 0; role < SENSOR_ROLES; role++)
    if (memchr(g_config.sensor_name_table[role], '\0', CONFIG_NAME_MAX) == NULL)
      abort();
  for (int i = 0; i < g_config.key_info_count; i++)
    if (memchr(g_config.key_infos[i].name, '\0', CONFIG_NAME_MAX) == NULL ||
        memchr(g_config.key_infos[i].label, '\0', CONFIG_NAME_MAX) == NULL)
      abort();
  return 0;
}
