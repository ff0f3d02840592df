// The production application's request dispatch with its state: start-up
// against scripted peers (the keymaster connection, the IFAA application in
// any of its start-up outcomes), chip and key state of any kind, then
// clients sending sequences of requests (every command word and others, any
// payload up to 4,097 bytes, hang-ups at any point) while the peers answer
// anything. The loop must end with every client channel and every peer
// connection of a command closed, no heap block lost, and no key material
// (request payloads, the RPMB key) in the log.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz_peers.h"
#include "prod_alloc.h"
#include "production_app.h"
#include "production_protocol.h"
#include "production_state.h"
#include "trusty/devices_memory.h"
#include "trusty/ipc_script.h"

namespace {

const uint32_t kCommands[] = {
    PRODUCTION_SECURE_IFAA,     PRODUCTION_SECURE_SOTER,
    PRODUCTION_SYSTEM_INIT,     PRODUCTION_SYSTEM_CLOSE,
    PRODUCTION_SET_ROTPK,       PRODUCTION_GET_ROTPK,
    PRODUCTION_CHECK_SECURE,    PRODUCTION_SEND_KEYBOX,
    PRODUCTION_RPMB_BLOCK_INIT, PRODUCTION_CHECK_SOTER,
    PRODUCTION_SEND_LUMIVEX,    PRODUCTION_CHECK_KEYBOX,
    PRODUCTION_CHECK_LUMIVEX};

void set_chip(FuzzBytes& in) {
  tdev_memory_state* t = tdev_memory();
  uint8_t flags = in.u8();
  t->lcs = (flags & 1) ? tdev::SECURE_LCS : in.u8() % 8;
  for (int& fail : t->efuse_fail)
    fail = (in.u8() % 8 == 0) ? -(int)(in.u8() % 30) : 0;
  t->rpmb_key_programmed = (flags >> 1) & 1;
  t->rpmb_fail = (flags & 4) ? -5 : 0;
  t->hwkey_open_result = (flags & 8) ? -2 : 1;
  t->hwkey_read_result = (flags & 16) ? -9 : 0;
  std::string slot = in.text(64);
  t->rpmb_slot.assign(slot.begin(), slot.end());
  fuzz_secret(slot);
  for (int i = 0; i < 2; i++) t->rotpk_source[i] = in.u8();
}

void start_peers(FuzzBytes& in) {
  uint8_t how = in.u8();
  int km = ipc_script::script_connection(KEYMASTER_SECURE_PORT,
                                         how % 4 == 0 ? ipc::ERR_NOT_FOUND : 0);
  if (how % 4 != 0) fuzz_peer_answers(in, km);
  int ifaa = ipc_script::script_connection(
      IFAA_PORT, (how >> 2) % 4 == 0 ? ipc::ERR_NOT_FOUND : 0);
  static const uint32_t kIfaaEvents[] = {
      ipc::IPC_HANDLE_POLL_READY, ipc::IPC_HANDLE_POLL_HUP,
      ipc::IPC_HANDLE_POLL_READY | ipc::IPC_HANDLE_POLL_HUP, 0};
  uint32_t event = kIfaaEvents[(how >> 4) % 4];
  if (event != 0) ipc_script::script_event(ifaa, event);
  fuzz_peer_answers(in, ifaa);
  fuzz_peer_connections(in, KEYMASTER_SECURE_PORT);
  fuzz_peer_connections(in, IMGVERSION_PORT);
}

ipc_script::bytes request(FuzzBytes& in) {
  uint8_t pick = in.u8();
  uint32_t cmd = pick < 208 ? kCommands[pick % 13] : in.u32();
  uint16_t len = in.u16() % 4098;  // 0 to 4,097 payload bytes
  std::string payload = in.bytes(len);
  // Commands that carry keys: their payloads must never be logged.
  if (cmd == PRODUCTION_SEND_KEYBOX || cmd == PRODUCTION_SECURE_IFAA ||
      cmd == PRODUCTION_SYSTEM_INIT)
    fuzz_secret(payload);
  ipc_script::bytes msg(8, 0);
  le32_put(&msg[0], cmd);
  le32_put(&msg[4], in.u32());
  msg.insert(msg.end(), payload.begin(), payload.end());
  // A cut message: anything from nothing to the whole.
  if (pick % 16 == 15) msg.resize(in.u8() % (msg.size() + 1));
  // The Soter device id is logged as it came: what is left of it.
  if (cmd == PRODUCTION_SECURE_SOTER && msg.size() > 8)
    fuzz_public(std::string(msg.begin() + 8, msg.end()));
  return msg;
}

void add_clients(FuzzBytes& in) {
  int clients = 1 + in.u8() % 3;
  for (int c = 0; c < clients && in.left() > 0; c++) {
    int chan = ipc_script::script_client(PRODUCTION_PORT, nullptr, in.u8() % 4);
    int requests = 1 + in.u8() % 6, sent = 0;
    for (; sent < requests && in.left() > 0; sent++) {
      ipc_script::bytes msg = request(in);
      if (sent == 0)
        ipc_script::script_message(chan, msg);
      else
        ipc_script::script_message_after_send(chan, msg);
    }
    // Half of the clients hang up before reading their last answer; one
    // that sent nothing hangs up at once (an idle client may stay).
    if (sent == 0 || in.flag())
      ipc_script::script_hangup(chan);
    else
      ipc_script::script_hangup_after_send(chan);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_capture_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ipc_script::reset();
  tdev_memory_reset();
  prod_alloc_fail_nth(0);
  FuzzBytes in(data, size);
  set_chip(in);
  start_peers(in);
  if (in.u8() % 16 == 0) prod_alloc_fail_nth(1 + in.u8() % 8);
  add_clients(in);
  production_main();
  prod_alloc_fail_nth(0);
  // Left open: the port and the keymaster connection of start-up, unless
  // the keymaster hung up (production_main closes the IFAA channel itself).
  int expected = 1 + (g_production.keymaster_conn > 0 ? 1 : 0);
  if (ipc_script::open_handles() != expected) {
    fprintf(stderr, "open handles: %d, expected %d\n",
            ipc_script::open_handles(), expected);
    abort();
  }
  fuzz_check_log();
  return 0;
}
