// Server bytes turned into Java text: any input decodes, and the text it
// gives encodes to UTF-8 that decodes to the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "parlon/client/portable/protocol/jni_conversions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using parlon_client::jni::Utf16ToUtf8;
  using parlon_client::jni::Utf8ToUtf16UpToNul;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::u16string text = Utf8ToUtf16UpToNul(bytes);
  std::string utf8 =
      Utf16ToUtf8(reinterpret_cast<const jchar*>(text.data()), text.size());
  if (Utf8ToUtf16UpToNul(utf8) != text) abort();
  // Java text of any code units (lone surrogates too) gives well-formed
  // UTF-8: decoding it replaces nothing that was not replaced already.
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2) {
    units[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  std::string encoded =
      Utf16ToUtf8(reinterpret_cast<const jchar*>(units.data()), units.size());
  std::u16string decoded = Utf8ToUtf16UpToNul(encoded);
  if (decoded.size() > units.size()) abort();
  return 0;
}
