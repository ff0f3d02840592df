// The simulated sensor hub's two parsers on arbitrary bytes: the first
// byte splits the input into a command and a rules text.
#include <stddef.h>
#include <stdint.h>

#include "../src/sensorhub_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t split = data[0] < size - 1 ? data[0] : size - 1;
  const char* text = reinterpret_cast<const char*>(data + 1);
  sensorhub_command c;
  if (sensorhub_parse_command(text, split, &c) != 0) c = {1, 8, 0, 0};
  char word[16];
  sensorhub_answer(text + split, size - 1 - split, &c, word, sizeof word);
  return 0;
}
