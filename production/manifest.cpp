// The application manifest: its UUID, 96 KiB minimum heap, 32 KiB minimum
// stack.
#include "production_app.h"

enum {
  TRUSTY_APP_CONFIG_KEY_MIN_STACK_SIZE = 1,
  TRUSTY_APP_CONFIG_KEY_MIN_HEAP_SIZE = 2
};

__attribute__((section(".trusty_app.manifest"), used))
const production_manifest_t production_manifest = {
    {0x10259fa6,
     0xd64d,
     0x11e6,
     {0x91, 0x8b, 0x3b, 0x2c, 0x3a, 0xbe, 0x2b, 0x31}},
    {TRUSTY_APP_CONFIG_KEY_MIN_HEAP_SIZE, 98304,
     TRUSTY_APP_CONFIG_KEY_MIN_STACK_SIZE, 32768},
};

static_assert(sizeof(production_manifest_t) == 32, "the manifest is 32 bytes");
