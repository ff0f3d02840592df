/* A module serving the prefix "AT+FIXCMD": answers "fixture:<command>",
 * or 300 'x' for "AT+FIXCMD=LONG" (longer than callers' buffers). */
#include <string.h>

#include "eng_module_abi.h"

static int fixture_cmd(char* req, char* rsp) {
  if (strcmp(req, "AT+FIXCMD=LONG") == 0) {
    memset(rsp, 'x', 300);
    rsp[300] = '\0';
    return 0;
  }
  strcpy(rsp, "fixture:");
  strncat(rsp, req, 200);
  return 0;
}

void register_this_module(struct eng_callback* reg) {
  reg->diag_ap_cmd = 7;
  reg->type = 1;
  reg->subtype = 2;
  strcpy(reg->at_cmd, "AT+FIXCMD");
  reg->eng_linuxcmd_func = fixture_cmd;
}
