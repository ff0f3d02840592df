// trusty-port-probe PORT [TIMEOUT-MS]: exit 0 once PORT on the simulated
// secure world listens (a refusal counts: the port is there), 1 when it did
// not appear in time (default 10000 ms). Used by sim/secure-world.
#include <stdio.h>
#include <stdlib.h>

#include "platform/phone_root.h"
#include "trusty/ipc_client.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: trusty-port-probe PORT [TIMEOUT-MS]\n");
    return 2;
  }
  uint32_t timeout = argc == 3 ? (uint32_t)strtoul(argv[2], nullptr, 0) : 10000;
  phone_root_init("trusty-port-probe");
  ipc::host_init(nullptr, ipc::IPC_WORLD_NORMAL);
  ipc::handle_t h = ipc_client_open(argv[1], timeout);
  if (h > 0) ipc::close(h);
  if (h > 0 || h == ipc::ERR_CHANNEL_CLOSED) return 0;
  fprintf(stderr, "trusty-port-probe: %s did not appear (%d)\n", argv[1],
          (int)h);
  return 1;
}
