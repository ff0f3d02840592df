// Reboot requests, with the shape of the platform's call. On the host the
// request is journalled ("reboot: <cmd> <arg>") and "sys.powerctl" is set as
// init would see it; nothing reboots.
#pragma once

#define ANDROID_RB_RESTART 0xDEAD0001
#define ANDROID_RB_POWEROFF 0xDEAD0002
#define ANDROID_RB_RESTART2 0xDEAD0003
#define ANDROID_RB_THERMOFF 0xDEAD0004

#define ANDROID_RB_PROPERTY "sys.powerctl"

#ifdef __cplusplus
extern "C" {
#endif

// Returns 0 once the request is recorded, -1 for an unknown `cmd`.
int android_reboot(int cmd, int flags, const char* arg);

#ifdef __cplusplus
}
#endif
