// Asking init to start or stop system services, and finding a process by
// its name.
#pragma once

#include <sys/types.h>

#define SERVICE_REQUESTS_MAX 3  // requests before giving up
#define SERVICE_REQUEST_GAP_MS 200

// 0 once init reports the service "running" (enable) or "stopped"
// (disable); -1 when init knows no such service, or after three requests
// that did not get there.
int utilEnableService(const char* name);
int utilDisableService(const char* name);

// The pid of the first process (in "/proc" listing order) whose status
// names it exactly `name`, or -1.
pid_t utilGetPidByName(const char* name);
