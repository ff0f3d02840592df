// Embeds the generated font table (BRIM_FONT_BIN, written at build time)
// into the program's read-only data.
#include "bitmap_font.h"

#ifndef BRIM_FONT_BIN
#error "BRIM_FONT_BIN names the generated font table"
#endif

extern "C" const uint8_t brim_font_blob[];
extern "C" const uint8_t brim_font_blob_end[];

asm(".section .rodata\n"
    ".global brim_font_blob\n"
    ".global brim_font_blob_end\n"
    ".balign 4\n"
    "brim_font_blob:\n"
    ".incbin \"" BRIM_FONT_BIN
    "\"\n"
    "brim_font_blob_end:\n"
    ".previous\n");

const uint8_t* brim_font_table(void) {
  return brim_font_blob;
}

size_t brim_font_table_size(void) {
  return (size_t)(brim_font_blob_end - brim_font_blob);
}
