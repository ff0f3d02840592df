// UTF-8 decoding of one character, with the forms of up to six bytes.
#include "graphics.h"

struct utf8_form {
  unsigned char lead_mask, lead_value;
  unsigned int value_mask, minimum;
};

// Sequences of 1 to 6 bytes, matched in this order against the lead byte.
static const utf8_form kForms[6] = {
    {0x80, 0x00, 0x7F, 0},
    {0xE0, 0xC0, 0x7FF, 0x80},
    {0xF0, 0xE0, 0xFFFF, 0x800},
    {0xF8, 0xF0, 0x1FFFFF, 0x10000},
    {0xFC, 0xF8, 0x3FFFFFF, 0x200000},
    {0xFE, 0xFC, 0x7FFFFFFF, 0x4000000},
};

int utf8towc(unsigned int* out, const unsigned char* text, int length) {
  if (length <= 0) return 0;
  for (int k = 0; k < 6; k++) {
    const utf8_form& f = kForms[k];
    if ((text[0] & f.lead_mask) != f.lead_value) continue;
    int n = k + 1;
    unsigned int value = text[0];
    // Byte by byte: a bad continuation byte is reported even when the text
    // ends before the sequence would.
    for (int i = 1; i < n; i++) {
      if (i >= length) return 0;
      if ((text[i] & 0xC0) != 0x80) return ~i;
      value = (value << 6) | (text[i] & 0x3F);
    }
    value &= f.value_mask;
    if (value < f.minimum) return ~0;
    *out = value;
    return n;
  }
  return ~0;
}
