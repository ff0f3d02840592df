/* Registers a record but reports a negative count: nothing may be kept. */
#include <string.h>

#include "eng_module_abi.h"

void register_this_module_ext(struct eng_callback* reg, int* num) {
  strcpy(reg[0].at_cmd, "AT+NEGATIVE");
  *num = -3;
}
