/* Fills all 32 records but claims 40. Record 0 has an empty prefix (it must
 * never match); record i > 0 serves "AT+EXT<i>=" and answers "ext<i>". */
#include <stdio.h>
#include <string.h>

#include "eng_module_abi.h"

static int ext_cmd(char* req, char* rsp) {
  int n = 0;
  sscanf(req, "AT+EXT%d=", &n);
  sprintf(rsp, "ext%d", n);
  return 0;
}

void register_this_module_ext(struct eng_callback* reg, int* num) {
  for (int i = 0; i < ENG_MODULE_EXT_MAX; i++) {
    if (i > 0) snprintf(reg[i].at_cmd, sizeof(reg[i].at_cmd), "AT+EXT%d=", i);
    reg[i].eng_linuxcmd_func = ext_cmd;
  }
  *num = 40;
}
