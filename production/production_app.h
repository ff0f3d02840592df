// The trusted application's port, channels and event loop.
#pragma once

#include <stdint.h>

#include "trusty/ipc.h"

// The cookie of every handle: the operation that handles its events.
struct tipc_event_handler {
  void (*proc)(const ipc::uevent_t* ev, void* priv);
  void* priv;
};

typedef int (*production_dispatch_fn)(struct production_chan_ctx* ctx,
                                      const uint8_t* msg, uint32_t payload_size,
                                      uint8_t* rsp, uint32_t* rsp_size);

// One accepted connection; lives from accept until the channel is closed.
struct production_chan_ctx {
  tipc_event_handler
      handler;       // proc = the channel handler, priv = this context
  ipc::uuid_t uuid;  // the peer's UUID (kept, not used)
  ipc::handle_t chan;
  production_dispatch_fn dispatch;
};

// The 32-byte manifest in section ".trusty_app.manifest".
struct production_manifest_t {
  ipc::uuid_t uuid;
  uint32_t config[4];
};
extern const production_manifest_t production_manifest;

// The application entry: start-up, then the event loop. Returns 0 when
// waiting fails, or the error of port creation / registration. A port error
// event ends the process with exit status 1.
int production_main(void);
