/* A second module serving the same prefix "AT+FIXCMD": answers "twin". */
#include <string.h>

#include "eng_module_abi.h"

static int twin_cmd(char* req, char* rsp) {
  (void)req;
  strcpy(rsp, "twin");
  return 0;
}

void register_this_module(struct eng_callback* reg) {
  strcpy(reg->at_cmd, "AT+FIXCMD");
  reg->eng_linuxcmd_func = twin_cmd;
}
