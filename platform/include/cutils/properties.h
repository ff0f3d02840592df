// System properties of the simulated phone, with the shapes of the
// platform's property calls. Properties live in "<root>/host/properties" as
// name=value lines, guarded by a lock file so threads and processes can share
// them. "ro." properties cannot change once set. Setting "ctl.start",
// "ctl.stop" or "ctl.restart" to a service name does not store anything: the
// service start or stop is journalled and "init.svc.<name>" becomes
// "running" or "stopped", as init would report it, unless
// "<root>/host/init-rules" names the service "stuck" (a line "NAME stuck"):
// then the request is journalled and the state stays as it was.
#pragma once

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

// Copies the value of `key` (or, when it is unset or empty, `default_value`,
// or "" when that is NULL) into `value`, which holds PROPERTY_VALUE_MAX
// bytes; returns its length.
int property_get(const char* key, char* value, const char* default_value);

// Sets `key` to `value` (NULL means ""). Returns 0, or -1 when the key is
// empty or holds '=' or a newline, the value is PROPERTY_VALUE_MAX bytes or
// longer or holds a newline, a "ro." property is already set, or a ctl.*
// value is not a plain service name.
int property_set(const char* key, const char* value);

#ifdef __cplusplus
}
#endif
