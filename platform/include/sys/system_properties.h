// The property records of the platform's C library: a property's record is
// found once and then read, and its serial number tells whether it changed
// since it was last looked at (it goes up with every set). On the host the
// records stand for the lines of "<root>/host/properties" (see
// cutils/properties.h).
#pragma once

#include <stdint.h>

#define PROP_NAME_MAX 32
#define PROP_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

typedef struct prop_info prop_info;

// The record of `name`, or NULL while the property has never been set. A
// record stays valid for the life of the process.
const prop_info* __system_property_find(const char* name);

// The record's serial number: 0 before its first set, then one more for
// every set (with the same value too).
uint32_t __system_property_serial(const prop_info* pi);

// Copies the name (when `name` is not NULL; PROP_NAME_MAX bytes) and the
// value (PROP_VALUE_MAX bytes) of the record; returns the value's length.
int __system_property_read(const prop_info* pi, char* name, char* value);

#ifdef __cplusplus
}
#endif
