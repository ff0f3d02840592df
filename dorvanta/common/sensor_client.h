// The sensor HAL client both test programs build in: connects to the
// sensors service ("default") once, keeps its sensors as `sensor_t` records
// (a sensor's position in sSensorList is the "sensor id" the tests use),
// switches sensors on and off and reads events as `sensors_event_t`
// records. (Its input device lookup, get_sensor_name, is input_by_name.h.)
//
// No thread and no lock of its own: sensor_load and sensor_getlist run while
// no worker polls; sensor_poll, sensor_enable and sensor_disable may be
// called from test worker threads.
#pragma once

#include <sensors/sensor_records.h>
#include <sensors/sensors_service.h>

#include <memory>
#include <vector>

// The sensors, in the service's order (their strings are owned here).
extern std::vector<sensor_t> sSensorList;
// The number of records in sSensorList.
extern int sensor_count;
// The service, null while not connected.
extern std::shared_ptr<phone_sensors::ISensors> sensor_service;

// Up to 10 tries (100 ms apart, scaled) to get the service and probe it
// with a poll of 0 events; a service whose probe call fails is dropped.
// 0 with the list filled, or -1 when no service answered. The auto-test
// server's build keeps a connected service: a later call only rebuilds the
// list.
int sensor_load(void);

// Replaces sSensorList with the service's list (powers below 0.001 mA are
// raised to 0.001) and returns 1. The ids stay the same while the service's
// list does not change. A failed call ends the process (handleHidlDeath);
// the auto-test server's build leaves the list as it was instead.
int sensor_getlist(void);

// The id of the first sensor whose name contains `name` ignoring ASCII
// case, or -1 (also for an empty or NULL name).
int getSensorId(const char* name);

// getSensorId, then activate_sensors(id, 50, 1). The id, or -1.
int sensor_enable(const char* name);
// getSensorId, then activate_sensors(id, 0, 0). The id, or -1.
int sensor_disable(const char* name);

// Switches sensor `id` on (opt non-zero) or off; with opt 1 also asks for a
// flush and batches it at a 1 ns sampling period and a latency of `delay`
// ms. A failed activate call ends the process; flush and batch answers are
// ignored. An id outside the list is logged and ignored.
void activate_sensors(int id, int delay, int opt);

// Reads up to `count` events into `events`. Returns their number, -1 when
// the call failed or the service's answer was not OK, or, without a
// service, -19 (-1 in the auto-test server's build). Events beyond `count`
// and events of types the record table does not know (36 to 65535) are
// dropped with a log.
int sensor_poll(sensors_event_t* events, int count);

// The first position of `part` in `text` ignoring ASCII case; NULL for an
// empty part, a NULL argument or no occurrence.
const char* stristr(const char* text, const char* part);

// Logs "Abort due to ISensors hidl service failure, detail: <detail>." as a
// fatal record, which ends the process.
[[noreturn]] void handleHidlDeath(const char* detail);

// A listed sensor as a record: strings duplicated (strdup), reserved 0.
void convertToSensor(const phone_sensors::SensorInfo& src, sensor_t* dst);

// An event as a record: version 104, sensor = handle (0 for meta data,
// whose meta_data.sensor is the handle), the payload of its type, every
// other byte 0. Returns false, with a log, for types 36 to 65535, which
// the record table does not know (the record is then all 0 but the header).
bool convertToSensorEvent(const phone_sensors::Event& src,
                          sensors_event_t* dst);

// Drops the service and empties the list (tests; the programs keep both for
// their lifetime).
void sensor_client_reset(void);
