/* The simulated phone's audio engineering module: the headset type query,
 * the audio loops and the receiver playback (see README.md). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "eng_module_abi.h"

/* The headset type a test or user chose: the first number of
 * $PHONE_ROOT/host/headset-type, 1 (with microphone) when there is none. */
static int headset_type(void) {
  const char* root = getenv("PHONE_ROOT");
  char path[4096];
  int type = 1;
  if (root == NULL || root[0] != '/' ||
      snprintf(path, sizeof(path), "%s/host/headset-type", root) >=
          (int)sizeof(path))
    return type;
  FILE* f = fopen(path, "r");
  if (f == NULL) return type;
  if (fscanf(f, "%d", &type) != 1) type = 1;
  fclose(f);
  return type;
}

static int headset_cmd(char* req, char* rsp) {
  (void)req;
  snprintf(rsp, 64, "%d", headset_type());
  return 0;
}

static int audio_ok(char* req, char* rsp) {
  (void)req;
  strcpy(rsp, "OK");
  return 0;
}

void register_this_module_ext(struct eng_callback* reg, int* num) {
  strcpy(reg[0].at_cmd, "AT+HEADSETTYPE");
  reg[0].type = 1;
  reg[0].eng_linuxcmd_func = headset_cmd;
  strcpy(reg[1].at_cmd, "AT+AUDIONPILOOP");
  reg[1].type = 1;
  reg[1].eng_linuxcmd_func = audio_ok;
  strcpy(reg[2].at_cmd, "AT+AUDIOPLAY");
  reg[2].type = 1;
  reg[2].eng_linuxcmd_func = audio_ok;
  *num = 3;
}
