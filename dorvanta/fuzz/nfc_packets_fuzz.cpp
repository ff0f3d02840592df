// Packets of any length and bytes, as the NFC module hands them to the NFC
// test's data callback, then the tag kind of what it kept.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "item_nfc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> packet(data, data + size);
  uint16_t len = size > 0xffff ? 0xffff : (uint16_t)size;
  hal_context_data_callback(len, size == 0 ? nullptr : packet.data());
  char text[64];
  int code = nfc_tag_of(packet.data(), (int)size, text, sizeof text);
  if (code != 0 && code != 1 && code != 2 && code != 4) __builtin_trap();
  if (memchr(text, '\0', sizeof text) == nullptr) __builtin_trap();
  return 0;
}
