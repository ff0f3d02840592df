// The AT reply tokenizer on any reply text: the first bytes choose the
// cursor steps (start, next line, token, number in a base), the rest is the
// text. Every token must lie inside the text.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "at_tokenizer.h"
#include "fuzz_support.h"

namespace {

void inside(const char* p, const std::string& text) {
  if (p != NULL && (p < text.data() || p > text.data() + text.size())) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  std::string steps = in.text(16);
  std::string text = in.rest();  // terminated by std::string
  char* cur = &text[0];
  for (unsigned char step : steps) {
    int value = 0;
    switch (step % 5) {
      case 0:
        eng_tok_start(&cur);
        break;
      case 1:
        eng_tok_nextline(&cur);
        break;
      case 2:
        inside(nextTok(&cur), text);
        break;
      case 3:
        eng_tok_nextint(&cur, &value);
        break;
      default:
        // Bases 0 to 37: the invalid ones (1, 37) must fail cleanly too.
        eng_tok_nextint_base(&cur, &value, (step / 5) % 38, step & 0x80);
        break;
    }
    inside(cur, text);
  }
  return 0;
}
