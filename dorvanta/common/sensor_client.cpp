// The sensor HAL client: connection, list, lookup, switching and polling.
#include "sensor_client.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common_log.h"
#include "platform/wait_time.h"
#include "sensor_variant.h"

using phone_sensors::CallStatus;
using phone_sensors::Event;
using phone_sensors::ISensors;
using phone_sensors::Result;
using phone_sensors::SensorInfo;

// A sensor's id is its index in this list, and sensor_count mirrors the list's size. The list owns
// the strings its records point to.
std::vector<sensor_t> sSensorList;
int sensor_count;
std::shared_ptr<ISensors> sensor_service;

namespace {

// Ten tries have nine pauses between them, so a failing load sleeps 900 ms before scaling, plus
// the time of the calls.
const size_t kLoadTries = 10;
const long kLoadRetryMs = 100;
const float kMinSanePower = 0.001f;

// The four strings are released with free(), so each must be null or come from malloc. Copies of a
// record share these pointers, so only one copy may be freed.
void free_record(sensor_t* s) {
  free((void*)s->name);
  free((void*)s->vendor);
  free((void*)s->stringType);
  free((void*)s->requiredPermission);
}

// The records do not free their strings when the vector drops them, so that has to happen before
// clear().
void clear_list(void) {
  for (sensor_t& s : sSensorList) free_record(&s);
  sSensorList.clear();
  sensor_count = 0;
}

// One try: the service, kept only when a probe poll reaches it. Only the
// transport counts: a service may well refuse a zero count.
std::shared_ptr<ISensors> try_connect(void) {
  std::shared_ptr<ISensors> svc = phone_sensors::sensors_get_service("default");
  if (svc == nullptr) return nullptr;
  Result result;
  std::vector<Event> events;
  std::vector<SensorInfo> added;
  if (!svc->poll(0, &result, &events, &added).ok) return nullptr;
  return svc;
}

}  // namespace

int sensor_load(void) {
  // A kept connection is reused without a new probe; only the list is read again.
  if (sensor_variant.keep_connection && sensor_service != nullptr) {
    sensor_getlist();
    return 0;
  }
  std::shared_ptr<ISensors> svc;
  // The decrement happens in the test, so the body sees 9 down to 0, and the pass with 0 gives up
  // without sleeping.
  for (size_t remaining = kLoadTries; remaining-- > 0;) {
    svc = try_connect();
    if (svc != nullptr) break;
    if (remaining == 0) {
      LOGE("Cannot connect to ISensors hidl service!");
      break;
    }
    LOGI("%s unsuccessful, try again soon (remaining retry %zu).",
         "getService()", remaining);
    usleep((useconds_t)phone_wait_us(kLoadRetryMs * 1000));
  }
  // Stored on failure as well: the global becomes null and later calls see no connection, while
  // the previous list stays in place.
  sensor_service = svc;
  if (svc == nullptr) return -1;
  sensor_getlist();
  return 0;
}

// Each return gives 1, so the value does not tell success from failure. A failed call that returns
// leaves the previous list untouched.
int sensor_getlist(void) {
  std::shared_ptr<ISensors> svc = sensor_service;
  if (svc == nullptr) {
    LOGE("%s: not connected\n", __func__);
    return 1;
  }
  std::vector<SensorInfo> list;
  CallStatus status = svc->getSensorsList(&list);
  if (!status.ok) {
    if (sensor_variant.list_failure_is_fatal)
      handleHidlDeath(status.description.c_str());
    return 1;
  }
  // The list is replaced, not appended to: callers that load again (the
  // auto-test server on every sensor command) keep ids and memory steady.
  clear_list();
  for (const SensorInfo& info : list) {
    sensor_t s;
    convertToSensor(info, &s);
    if (s.power < kMinSanePower) {
      LOGI("Reported power %f not deemed sane, clamping to %f", s.power,
           kMinSanePower);
      s.power = kMinSanePower;
    }
    // The copy is shallow and passes the strings to the list, so they must not be freed here.
    sSensorList.push_back(s);
  }
  sensor_count = (int)sSensorList.size();
  return 1;
}

// Finds part in text ignoring case, so "accel" is found at offset 4 of "BMI Accel". Unlike strstr,
// an empty part gives null, which keeps an empty name from matching the first sensor.
const char* stristr(const char* text, const char* part) {
  if (text == nullptr || part == nullptr || *part == '\0') return nullptr;
  size_t n = strlen(part);
  for (const char* p = text; *p != '\0'; p++)
    if (strncasecmp(p, part, n) == 0) return p;
  return nullptr;
}

// The first match in list order wins. The id is a list position, not the HAL handle, and may point
// to another sensor once the list has been reloaded.
int getSensorId(const char* name) {
  for (int i = 0; i < sensor_count; i++) {
    const sensor_t& s = sSensorList[i];
    LOGD("%s: get sensorname = %s, ID = %d, sensor name = %s!!\n", __func__,
         name ? name : "", i, s.name);
    if (stristr(s.name, name) != nullptr) {
      LOGI("%s: get sensor success! ID = %d, sensor name = %s, type = %d!!\n",
           __func__, i, s.name, s.type);
      return i;
    }
  }
  LOGE("%s: failed to get the sensor ID!!\n", __func__);
  return -1;
}

// The returned id means the name was found; activate_sensors reports no result of its own.
int sensor_enable(const char* name) {
  int id = getSensorId(name);
  if (id < 0) return -1;
  LOGD("%s: activate_sensors(ON) for '%s'\n", __func__, name);
  activate_sensors(id, 50, 1);
  return id;
}

int sensor_disable(const char* name) {
  int id = getSensorId(name);
  if (id < 0) return -1;
  activate_sensors(id, 0, 0);
  return id;
}

// Takes a list id and translates it to the HAL handle. The delay is in milliseconds: 50 becomes
// 50000000 ns for batch, and it is not used when switching off.
void activate_sensors(int id, int delay, int opt) {
  std::shared_ptr<ISensors> svc = sensor_service;
  if (svc == nullptr || id < 0 || id >= sensor_count) {
    LOGE("%s: no sensor %d to switch\n", __func__, id);
    return;
  }
  int handle = sSensorList[id].handle;
  LOGD("%s: sensor parameters: dalay = %d; opt = %d! %d IN\n", __func__, delay,
       opt, __LINE__);
  LOGD("%s: active sensor 0! %d IN\n", __func__, __LINE__);
  Result result;
  CallStatus status = svc->activate(handle, opt != 0, &result);
  if (!status.ok) handleHidlDeath(status.description.c_str());
  LOGD("%s: active sensor 1! %d IN\n", __func__, __LINE__);
  // Any non-zero opt activates the sensor, but only exactly 1 goes on to flush and batch.
  if (opt != 1) return;
  svc->flush(handle, &result);
  LOGD("%s: flush sensor event! %d IN\n", __func__, __LINE__);
  // The sampling period is 1 ns, not the delay: the sensor runs at its
  // fastest and `delay` only bounds how long events may wait in its queue.
  svc->batch(handle, 1, (int64_t)delay * 1000000, &result);
}

int sensor_poll(sensors_event_t* events, int count) {
  std::shared_ptr<ISensors> svc = sensor_service;
  if (svc == nullptr) return sensor_variant.poll_without_service;
  // Starts as a failure, so a result the service leaves unwritten is not taken for OK.
  Result result = Result::INVALID_OPERATION;
  std::vector<Event> got;
  std::vector<SensorInfo> added;
  CallStatus status = svc->poll(count, &result, &got, &added);
  if (!status.ok) {
    LOGE("%s: poll failed: %s\n", __func__, status.description.c_str());
    return -1;
  }
  if (result != Result::OK) return -1;
  int n = 0;
  size_t used = 0;
  // An event that fails to convert uses no output slot. With count 2 and four events of which the
  // second fails, the first and third fill the slots, used ends at 3 and one event is logged as
  // dropped.
  for (; used < got.size() && n < count; used++)
    if (convertToSensorEvent(got[used], &events[n])) n++;
  if (used < got.size())
    LOGE("%s: %zu events beyond the %d asked for dropped\n", __func__,
         got.size() - used, count);
  return n;
}

// Does not return: __android_log_assert logs the message and aborts the process.
void handleHidlDeath(const char* detail) {
  __android_log_assert(nullptr, COMMON_LOG_TAG,
                       "Abort due to ISensors hidl service failure, detail: "
                       "%s.",
                       detail ? detail : "");
}

// With the service pointer null, the next sensor_load connects anew even when the variant keeps
// connections.
void sensor_client_reset(void) {
  clear_list();
  sensor_service = nullptr;
}
