/* An engineering module of the simulated phone: two commands and the AT
 * command sender the program hands back (see README.md). */
#include <stdio.h>
#include <string.h>

#include "eng_module_abi.h"

/* Answers two commands by writing text into the caller's reply buffer. register_fw_function() has
   to have stored a sender in s_send_at before audio_cmd() can ask the modem; until then that
   command returns -1. */
static eng_send_at_fn s_send_at;

static int demo_cmd(char* req, char* rsp) {
  /* The 10-character prefix, at most 40 characters of the request and the terminator take 51 of
     the 64 bytes. */
  snprintf(rsp, 64, "+NPIDEMO: %.40s", req);
  return 0;
}

static int audio_cmd(char* req, char* rsp) {
  (void)req;
  if (s_send_at == NULL) {
    strcpy(rsp, "+NPIAUDIO: no sender");
    return -1;
  }
  char cmd[] = "AT+CGMR";
  char reply[48] = {0};
  if (s_send_at(0, cmd, reply, sizeof(reply), 2) < 0) {
    strcpy(rsp, "+NPIAUDIO: modem failed");
    return -1;
  }
  snprintf(rsp, 64, "+NPIAUDIO: %s", reply);
  return 0;
}

void register_this_module_ext(struct eng_callback* reg, int* num) {
  strcpy(reg[0].at_cmd, "AT+NPIDEMO");
  reg[0].type = 1;
  reg[0].eng_linuxcmd_func = demo_cmd;
  strcpy(reg[1].at_cmd, "AT+NPIAUDIO");
  reg[1].type = 1;
  reg[1].eng_linuxcmd_func = audio_cmd;
  *num = 2;
}

int register_fw_function(struct eng_callback_register* reg) {
  char desc[] = ENG_DESC_SEND_AT;
  void* out = NULL;
  /* When the callback gives no sender, s_send_at keeps its value and registration still returns 0. */
  if (reg->eng_cb(desc, &out) == 0 && out != NULL)
    s_send_at = (eng_send_at_fn)out;
  return 0;
}
