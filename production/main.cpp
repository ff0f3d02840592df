// Host entry of the production trusted application: the simulated phone's
// root, this application's identity on the host IPC layer, then the
// application entry.
#include "platform/phone_root.h"
#include "production_app.h"

int main() {
  phone_root_init("production");
  ipc::host_init(&production_manifest.uuid, ipc::IPC_WORLD_SECURE);
  return production_main();
}
