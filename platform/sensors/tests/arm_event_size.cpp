// Compiled for 32-bit ARM only (a syntax-only cross check): the event record
// keeps its 104 bytes there too.
#include <sensors/sensor_records.h>

#if !defined(__arm__)
#error "this check is compiled for 32-bit ARM"
#endif

static_assert(sizeof(sensors_event_t) == 104, "");
