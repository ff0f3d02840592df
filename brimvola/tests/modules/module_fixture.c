/* A test module for the loader: registers MODULE_ID and answers
 * REPLY_COUNT, filling that many reply bytes with MODULE_MARK. Built
 * without REGISTER it lacks the entry point. */
#include "brimvola_module_abi.h"

#ifdef REGISTER
static int answer(unsigned char* req, int len, unsigned char* rsp,
                  int rsp_size) {
  (void)req;
  (void)len;
  for (int i = 0; i < REPLY_COUNT && i < rsp_size; i++) rsp[i] = MODULE_MARK;
  return REPLY_COUNT;
}

void register_this_module(struct brimvola_callback* reg) {
  reg->id = MODULE_ID;
  reg->func = answer;
}
#else
int not_a_module_entry(void) {
  return 0;
}
#endif
