/* Exports only register_fw_function: describes itself as the AT command
 * user and, when called back, keeps what the program hands out. */
#include <stddef.h>

#include "eng_module_abi.h"

/* Read by the tests through dlsym. */
void* fixture_fw_sender = NULL;
int fixture_fw_result = -100;
int fixture_fw_calls = 0;

int register_fw_function(struct eng_callback_register* reg) {
  char desc[] = ENG_DESC_SEND_AT;
  fixture_fw_calls++;
  fixture_fw_result = reg->eng_cb(desc, &fixture_fw_sender);
  return 0;
}
