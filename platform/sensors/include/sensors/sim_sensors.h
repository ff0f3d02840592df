// The simulated sensors service of the host phone: a list of sensors, events
// queued by a test or produced by streams while a sensor is switched on, a
// journal of every call, and failures on request. Thread-safe (one mutex and
// one condition); a poll waits a bounded time and can be woken.
//
// Tests build one in-process and install it as the "default" service; a
// whole-program run gets one from "<root>/host/sensors/sensors.conf" (format
// in platform/sensors/README.md).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sensors/sensors_service.h"

namespace phone_sensors {

enum class SimOp { GetService, GetSensorsList, Activate, Poll, Batch, Flush };
enum class SimFailure {
  Transport,    // the call does not reach the service
  ResultNotOk,  // the service answers BAD_VALUE
};

// One call as the service saw it. Arguments: activate (enabled), poll
// (maxCount), batch (sampling period, latency); 0 otherwise.
struct SimCall {
  SimOp op;
  int32_t handle;  // -1 for calls without one
  int64_t a, b;
  std::thread::id thread;
};

// The text of a call: "activate 3 1", "flush 3", "batch 3 1 50000000",
// "poll 16", "getSensorsList", "getService".
std::string sim_call_text(const SimCall& call);

// Values of one event: up to 16 floats from the payload's start.
using SimSample = std::vector<float>;

class SimSensorsService : public ISensors {
 public:
  SimSensorsService();
  ~SimSensorsService() override;
  SimSensorsService(const SimSensorsService&) = delete;
  SimSensorsService& operator=(const SimSensorsService&) = delete;

  // --- Set-up.
  void setSensors(std::vector<SensorInfo> sensors);
  // A sensor with the usual defaults (vendor "sim", power 0.5 mA, ...).
  static SensorInfo makeSensor(int32_t handle, int32_t type,
                               const std::string& name);
  // getService answers null this many more times.
  void failGetService(int times);
  // The next call of `op` fails in the given way (failures of one op queue
  // up, oldest first).
  void failNext(SimOp op, SimFailure how);
  // The longest a poll with nothing to deliver waits, before scaling with
  // phone_wait_ms (default 50 ms).
  void setPollWaitMs(long ms);
  // Also appends every call but polls as a line of its text to the phone
  // file `path` (whole-program runs).
  void setJournalFile(const std::string& path);

  // While the phone file `path` exists, polls deliver nothing and streams
  // stand still (an operator holding the phone still); whole-program runs.
  void setHoldFile(const std::string& path);

  // --- Values.
  // Queues one event; it is delivered while its handle is switched on
  // (events of a sensor that is off wait for it).
  void push(int32_t handle, int32_t type, const SimSample& values);
  void pushEvent(const Event& event);
  // While `handle` is switched on, one event of the sensor's listed type
  // every `period_ms` (real time, unscaled), the samples in turn: cycled,
  // or once. Each switch-on starts the samples afresh, the first one period
  // after it. A new stream of the handle replaces the old.
  void stream(int32_t handle, std::vector<SimSample> samples, long period_ms,
              bool repeat = true);
  // A pending poll returns at once (or the next one, when none is pending).
  void wake();

  // --- Observation.
  std::vector<SimCall> journal() const;
  void clearJournal();
  bool isActive(int32_t handle) const;
  // Waits (at most timeout_ms, real time) until a call `op` of `handle`
  // is in the journal; 1 when it came.
  bool waitForCall(SimOp op, int32_t handle, long timeout_ms) const;
  // Waits (at most timeout_ms) until `n` calls `op` are in the journal.
  bool waitForCallCount(SimOp op, size_t n, long timeout_ms) const;
  // Events queued and not yet delivered; events delivered by polls so far.
  size_t pending() const;
  size_t delivered() const;
  // Waits (at most timeout_ms) until `n` events have been delivered.
  bool waitForDelivered(size_t n, long timeout_ms) const;

  // Called by the registry for each getService; false while failures of
  // failGetService remain (recorded either way).
  bool answerGetService();

  // --- The service.
  CallStatus getSensorsList(std::vector<SensorInfo>* list) override;
  CallStatus activate(int32_t handle, bool enabled, Result* result) override;
  CallStatus poll(int32_t maxCount, Result* result, std::vector<Event>* events,
                  std::vector<SensorInfo>* dynamicSensorsAdded) override;
  CallStatus batch(int32_t handle, int64_t samplingPeriodNs,
                   int64_t maxReportLatencyNs, Result* result) override;
  CallStatus flush(int32_t handle, Result* result) override;

 private:
  using clock = std::chrono::steady_clock;
  struct Stream {
    std::vector<SimSample> samples;
    std::chrono::milliseconds period{0};
    bool repeat = true;
    size_t next = 0;
    clock::time_point due;
  };

  // All below under mutex_.
  void recordLocked(SimOp op, int32_t handle, int64_t a, int64_t b);
  // The failure queued for `op`, if any, taken off the queue.
  bool takeFailureLocked(SimOp op, SimFailure* how);
  const SensorInfo* findLocked(int32_t handle) const;
  // True while the hold file exists; streams then start afresh from `now`.
  bool heldLocked(clock::time_point now);
  // Moves deliverable events into `out` (at most maxCount); returns the
  // earliest time a stream has its next sample due.
  clock::time_point collectLocked(size_t maxCount, clock::time_point now,
                                  std::vector<Event>* out);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<SensorInfo> sensors_;
  std::map<int32_t, bool> active_;
  std::map<int32_t, Stream> streams_;
  std::deque<Event> queue_;
  std::vector<std::pair<SimOp, SimFailure>> failures_;
  std::vector<SimCall> journal_;
  std::string journal_file_;
  std::string hold_file_;
  size_t delivered_ = 0;
  int get_service_failures_ = 0;
  long poll_wait_ms_ = 50;
  bool woken_ = false;
};

// Makes `service` the "default" service of this process (each getService
// asks its answerGetService first); NULL restores the phone root's service.
void sim_sensors_install(std::shared_ptr<SimSensorsService> service);

// A service configured by the text of a sensors.conf file (`len` bytes).
// Returns null and sets *error (line number and reason) on a malformed line.
std::shared_ptr<SimSensorsService> sim_sensors_from_text(const char* text,
                                                         size_t len,
                                                         std::string* error);

// The phone path of the configuration a whole-program run reads, and of the
// journal its service writes.
#define SIM_SENSORS_CONF "/host/sensors/sensors.conf"
#define SIM_SENSORS_JOURNAL "/host/sensors/journal"
#define SIM_SENSORS_HOLD "/host/sensors/hold"

}  // namespace phone_sensors
