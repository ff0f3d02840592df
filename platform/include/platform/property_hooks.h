// Playing init in tests: what happens when "ctl.start", "ctl.stop" or
// "ctl.restart" names a service. Without a hook the property stand-in sets
// "init.svc.<name>" to "running" (or "stopped") at once.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Called after the request is journalled, with no property lock held, so it
// may set properties itself (now, or later from a thread of its own).
// Returns 1 to let the stand-in report the new state as usual, 0 when the
// hook reports it (or, to play a service that never comes up, nobody does).
typedef int (*phone_service_hook)(const char* action, const char* service);

// Installs `hook` for the whole process; NULL restores the default.
void phone_property_set_service_hook(phone_service_hook hook);

#ifdef __cplusplus
}
#endif
