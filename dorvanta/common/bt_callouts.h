// The OS callouts the Bluetooth stack asks the test programs for: a wake
// alarm and wake locks. Both programs hand `callouts` to the stack's
// set_os_callouts.
#pragma once

#include <hardware/bluetooth.h>

// {sizeof, wake alarm, acquire wake lock, release wake lock}. The alarm calls
// the latest caller's cb(data) once, on a new thread, delay_millis after the
// call that armed it (a new call re-arms it, 0 fires at once); it returns
// false when no timer could be made. The wake locks do nothing and return 0.
extern bt_os_callouts_t callouts;
