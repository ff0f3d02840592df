// The production application's reading of its peers' answers: each client
// call (keybox writer, Soter operations of the keymaster, the image-version
// service, the IFAA command) on a scripted channel whose peer answers
// anything: bytes of any length, a hang-up, a failing wait or send. What a
// call copies out must fit the room it was given, and every call leaves no
// handle and no heap block behind.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "commands.h"
#include "fuzz_peers.h"
#include "imgversion_client.h"
#include "keybox_writer.h"
#include "keymaster_client.h"
#include "production_protocol.h"
#include "production_state.h"
#include "trusty/ipc_script.h"

namespace {

// A connected channel to `port` whose peer answers from the input; its
// handle, or a negative error when the input refuses the connection.
ipc::handle_t scripted(FuzzBytes& in, const char* port) {
  uint8_t how = in.u8();
  int chan = ipc_script::script_connection(port);
  switch (how % 8) {
    case 0:
      ipc_script::script_wait_error(chan, ipc::ERR_TIMED_OUT);
      break;
    case 1:
      ipc_script::script_send_result(chan, (long)(in.u8() % 8) - 9);
      break;
    case 2:
      ipc_script::script_get_msg_error(chan, ipc::ERR_NO_MSG);
      break;
    case 3:
      ipc_script::script_read_result(chan, (long)in.u8() - 128);
      break;
    default:
      break;
  }
  fuzz_peer_answers(in, chan);
  return ipc::connect(port, 0);
}

void call_keymaster(FuzzBytes& in) {
  ipc::handle_t h = scripted(in, KEYMASTER_SECURE_PORT);
  if (h < 0) return;
  uint8_t out[64];
  uint32_t room = in.u8() % (sizeof(out) + 1);
  std::string arg = in.text(64);
  switch (in.u8() % 7) {
    case 0:
      fuzz_secret(arg);
      Production_write_keybox(h, (const uint8_t*)arg.data(),
                              (uint32_t)arg.size());
      break;
    case 1:
      Production_check_keybox(h);
      break;
    case 2:
      keymaster_soter_generate_attk(h);
      break;
    case 3:
      keymaster_soter_verify_attk(h);
      break;
    case 4:
      if (keymaster_soter_export_attk(h, out, &room) == 0 && room > 64) abort();
      break;
    case 5:
      if (keymaster_soter_get_device_id(h, out, &room) == 0 && room > 64)
        abort();
      break;
    default:
      keymaster_soter_set_device_id(h, (const uint8_t*)arg.data(),
                                    (uint32_t)arg.size());
      break;
  }
  ipc::close(h);
}

void call_imgversion(FuzzBytes& in) {
  ipc::handle_t h = scripted(in, IMGVERSION_PORT);
  if (h < 0) return;
  zelq_init_imgversion(h);
  zelqimgversion_close(h);
}

// The IFAA command on the start-up channel, with a blob of any size.
void call_ifaa(FuzzBytes& in) {
  ipc::handle_t h = scripted(in, IFAA_PORT);
  if (h < 0) return;
  g_production.ifaa_handle = h;
  std::string blob = in.text(255);
  fuzz_secret(blob);
  std::string msg(8, '\0');
  msg[0] = PRODUCTION_SECURE_IFAA;
  msg += blob;
  uint8_t rsp[PRODUCTION_RSP_DATA_MAX];
  uint32_t rsp_size = 0;
  IfaaSaveRsa((const uint8_t*)msg.data(), (uint32_t)blob.size(), rsp,
              &rsp_size);
  if (rsp_size > sizeof(rsp)) abort();
  g_production.ifaa_handle = 0;
  ipc::close(h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_capture_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ipc_script::reset();
  FuzzBytes in(data, size);
  while (in.left() > 0) {
    switch (in.u8() % 3) {
      case 0:
        call_keymaster(in);
        break;
      case 1:
        call_imgversion(in);
        break;
      default:
        call_ifaa(in);
        break;
    }
    if (ipc_script::open_handles() != 0) abort();
  }
  fuzz_check_log();
  return 0;
}
