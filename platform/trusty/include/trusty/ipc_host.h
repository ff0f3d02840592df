// What the socket form of the IPC layer tells about itself, for tests of a
// process that serves ports (leak checks). Not part of the secure world's
// interface.
#pragma once

namespace ipc {

// The handles (ports and channels) this process holds open now. May be read
// from any thread, while the layer's own thread works.
int host_open_handles(void);

}  // namespace ipc
