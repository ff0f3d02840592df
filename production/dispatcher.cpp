// The command table and the dispatcher of the production port.
#include <stddef.h>

// Looks up the command word at the start of a request in a constant table and passes the whole
// message to the handler found there. The table is the only link between a command and its code,
// and the handler's return value goes back to the caller unchanged. No state is kept between
// calls.
#define LOG_TAG "trusty_production"

#include "commands.h"
#include "prod_log.h"
#include "production_protocol.h"
#include "trusty/ipc.h"

namespace {

struct production_command_rec {
  uint32_t cmd;
  // Used for logging only; matching goes by the number.
  const char* name;
  production_handler handler;
};

// Searched from the top, so with a duplicated command word only the first row would run. The
// dispatch fuzz target keeps its own list of these 13 commands, to be extended together with this
// one.
const production_command_rec kCommands[] = {
    {PRODUCTION_SECURE_IFAA, "PRODUCTION_SECURE_IFAA", IfaaSaveRsa},
    {PRODUCTION_SECURE_SOTER, "PRODUCTION_SECURE_SOTER", SoterATTKOps},
    {PRODUCTION_SYSTEM_INIT, "PRODUCTION_SYSTEM_INIT", SystemInit},
    {PRODUCTION_SYSTEM_CLOSE, "PRODUCTION_SYSTEM_CLOSE", SystemClose},
    {PRODUCTION_SET_ROTPK, "PRODUCTION_SET_ROTPK", SetROTPK},
    {PRODUCTION_GET_ROTPK, "PRODUCTION_GET_ROTPK", GetROTPK},
    {PRODUCTION_CHECK_SECURE, "PRODUCTION_CHECK_SECURE", CheckSecureEnable},
    {PRODUCTION_SEND_KEYBOX, "PRODUCTION_SEND_KEYBOX", SendKeybox},
    {PRODUCTION_RPMB_BLOCK_INIT, "PRODUCTION_RPMB_BLOCK_INIT", RpmbBlockInit},
    {PRODUCTION_CHECK_SOTER, "PRODUCTION_CHECK_SOTER", SoterATTKCheck},
    {PRODUCTION_SEND_LUMIVEX, "PRODUCTION_SEND_LUMIVEX", SendLumivex},
    {PRODUCTION_CHECK_KEYBOX, "PRODUCTION_CHECK_KEYBOX", CheckKeybox},
    {PRODUCTION_CHECK_LUMIVEX, "PRODUCTION_CHECK_LUMIVEX", CheckLumivex},
};

}  // namespace

int production_dispatch_non_secure(production_chan_ctx*, const uint8_t* msg,
                                   uint32_t payload_size, uint8_t* rsp,
                                   uint32_t* rsp_size) {
  TLOG("Enter production_dispatch_non_secure");
  // Reads four bytes without looking at any length, so the caller must pass at least a full
  // command word.
  uint32_t cmd = le32_get(msg);
  TLOG("Dispatching command %02x", cmd);
  for (const production_command_rec& c : kCommands) {
    if (c.cmd != cmd) continue;
    if (cmd == PRODUCTION_SECURE_IFAA)
      TLOG("msg->cmd %s, payload_size = %d", c.name, (int)payload_size);
    else
      TLOG("msg->cmd %s", c.name);
    // The handler gets the message from its command word on, not from its payload.
    return c.handler(msg, payload_size, rsp, rsp_size);
  }
  TLOG("msg->cmd unknown (%u)", cmd);
  // No handler ran, so rsp and *rsp_size are still as the caller set them.
  return ipc::ERR_NOT_IMPLEMENTED;
}
