// Bluetooth switched on and off and the device inquiry of command 15, over
// the "bluetooth" module (state in bt_inquiry.h).
#pragma once

#include "bt_inquiry.h"

// Loads the module (unless the adapter is on already), hands the stack the
// callbacks and the OS callouts and enables it; waits up to 3 s for the
// adapter to come on. 0 when it did, else -1.
int btOpen(void);
// Disables the adapter and waits up to 3 s for it to go off: 0, or -1
// when it stayed on (the state is off either way). The module stays
// loaded.
int btClose(void);
// The adapter state (0 without an interface).
int btIsOpened(void);
// Starts a discovery on an adapter that is on: 0, else -1.
int btAsyncInquire(void);
int btGetInquireStatus(void);
void btSetInquireStatus(int status);
// Copies up to `max` listed devices: their number, or the inquiry status
// when no inquiry ran.
int btGetInquireResult(bt_inq_device* out, int max);
