// The simulated sensors service: scripted sensors, queued and streamed
// events, a journal of calls and injected failures.
#include "sensors/sim_sensors.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file_create.h"
#include "platform/phone_root.h"
#include "platform/wait_time.h"
#include "sensors/sensor_records.h"

namespace phone_sensors {

namespace {

// A poller that fell this many periods behind a stream skips ahead rather
// than receiving the whole backlog at once.
const int kMaxStreamBacklog = 16;

// Event timestamps and stream due times both come from the steady clock, so they can be compared
// with each other but not with wall-clock time.
int64_t ns_of(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             t.time_since_epoch())
      .count();
}

// Only the first 16 values fit (64 payload bytes / 4 per float) and later ones are dropped. The
// floats are copied raw from the start of the payload, so the event type decides which member a
// reader should use.
Event sample_event(int32_t handle, int32_t type, const SimSample& values,
                   std::chrono::steady_clock::time_point when) {
  Event e;
  e.sensorHandle = handle;
  e.sensorType = type;
  e.timestamp = ns_of(when);
  size_t n = std::min<size_t>(values.size(), sizeof e.u.data / sizeof(float));
  memcpy(e.u.data, values.data(), n * sizeof(float));
  return e;
}

CallStatus transport_failure(const char* op) {
  return CallStatus::Failed(std::string("simulated transport failure of ") +
                            op);
}

}  // namespace

std::string sim_call_text(const SimCall& call) {
  // The longest text is a batch call: 6 characters, a handle of up to 11, and two 64-bit numbers
  // of up to 20 with a blank before each, 59 in all plus the terminator.
  char text[96];
  switch (call.op) {
    case SimOp::GetService:
      return "getService";
    case SimOp::GetSensorsList:
      return "getSensorsList";
    case SimOp::Activate:
      snprintf(text, sizeof text, "activate %d %lld", call.handle,
               (long long)call.a);
      break;
    case SimOp::Poll:
      snprintf(text, sizeof text, "poll %lld", (long long)call.a);
      break;
    case SimOp::Batch:
      snprintf(text, sizeof text, "batch %d %lld %lld", call.handle,
               (long long)call.a, (long long)call.b);
      break;
    case SimOp::Flush:
      snprintf(text, sizeof text, "flush %d", call.handle);
      break;
  }
  return text;
}

SimSensorsService::SimSensorsService() = default;
SimSensorsService::~SimSensorsService() = default;

// The type string is derived from the number, so type 5 gives "sim.sensor.5". Sensors listed in a
// configuration text are built here too, so changing a default changes them as well.
SensorInfo SimSensorsService::makeSensor(int32_t handle, int32_t type,
                                         const std::string& name) {
  SensorInfo s;
  s.sensorHandle = handle;
  s.type = type;
  s.name = name;
  s.vendor = "sim";
  s.version = 1;
  s.typeAsString = "sim.sensor." + std::to_string(type);
  s.maxRange = 100.0f;
  s.resolution = 0.01f;
  s.power = 0.5f;
  s.minDelay = 10000;
  s.maxDelay = 1000000;
  return s;
}

void SimSensorsService::setSensors(std::vector<SensorInfo> sensors) {
  std::lock_guard<std::mutex> lock(mutex_);
  sensors_ = std::move(sensors);
}

// Sets the count rather than adding to it: a second call replaces what was left of the first, and
// 0 cancels the remaining failures.
void SimSensorsService::failGetService(int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  get_service_failures_ = times;
}

void SimSensorsService::failNext(SimOp op, SimFailure how) {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_.emplace_back(op, how);
}

void SimSensorsService::setPollWaitMs(long ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  poll_wait_ms_ = ms;
}

void SimSensorsService::setJournalFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  journal_file_ = path;
}

void SimSensorsService::setHoldFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_file_ = path;
}

void SimSensorsService::push(int32_t handle, int32_t type,
                             const SimSample& values) {
  pushEvent(sample_event(handle, type, values, clock::now()));
}

// The event is queued even when its sensor is off or not listed, and pending() counts it from then
// on. Notifying lets a waiting poll collect again at once instead of at its deadline.
void SimSensorsService::pushEvent(const Event& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(event);
  changed_.notify_all();
}

void SimSensorsService::stream(int32_t handle, std::vector<SimSample> samples,
                               long period_ms, bool repeat) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stream s;
  s.samples = std::move(samples);
  // A period below 1 ms is raised to 1 ms. With a period of zero the due time would never move on,
  // and one poll would fill its whole maxCount from this stream.
  s.period = std::chrono::milliseconds(std::max(1L, period_ms));
  s.repeat = repeat;
  s.due = clock::now() + s.period;
  // The new entry starts at sample 0 and drops the old stream's position. The notify that follows
  // makes a waiting poll recompute its wake-up time, which may now be earlier.
  streams_[handle] = std::move(s);
  changed_.notify_all();
}

void SimSensorsService::wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The flag outlives the notify, so a wake with no poll pending is kept for the next one.
  // Repeated wakes before that poll merge into one.
  woken_ = true;
  changed_.notify_all();
}

std::vector<SimCall> SimSensorsService::journal() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return journal_;
}

void SimSensorsService::clearJournal() {
  std::lock_guard<std::mutex> lock(mutex_);
  journal_.clear();
}

bool SimSensorsService::isActive(int32_t handle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = active_.find(handle);
  return it != active_.end() && it->second;
}

// The condition is tested before waiting, so a call already in the journal returns at once; clear
// the journal first to wait for a fresh one. A negative handle matches a call of any handle.
bool SimSensorsService::waitForCall(SimOp op, int32_t handle,
                                    long timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    for (const SimCall& c : journal_)
      if (c.op == op && (handle < 0 || c.handle == handle)) return true;
    return false;
  });
}

// Counts from the last clearJournal, not from the start of the service, and includes calls that
// were made to fail.
bool SimSensorsService::waitForCallCount(SimOp op, size_t n,
                                         long timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    size_t seen = 0;
    for (const SimCall& c : journal_) seen += c.op == op;
    return seen >= n;
  });
}

size_t SimSensorsService::delivered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delivered_;
}

bool SimSensorsService::waitForDelivered(size_t n, long timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return delivered_ >= n; });
}

size_t SimSensorsService::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

bool SimSensorsService::answerGetService() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Recorded before the failure count is looked at, so a refused attempt shows in the journal like
  // a granted one.
  recordLocked(SimOp::GetService, -1, 0, 0);
  if (get_service_failures_ > 0) {
    get_service_failures_--;
    return false;
  }
  return true;
}

// The operations call this first, before failures and arguments are checked, so rejected calls are
// journaled too. The caller holds mutex_, so a thread in waitForCall resumes only when the
// operation has finished and its effects are visible. A poll is the exception: it gives up the
// mutex while waiting, so it can be observed while still pending.
void SimSensorsService::recordLocked(SimOp op, int32_t handle, int64_t a,
                                     int64_t b) {
  SimCall call{op, handle, a, b, std::this_thread::get_id()};
  journal_.push_back(call);
  changed_.notify_all();
  if (journal_file_.empty() || op == SimOp::Poll) return;
  std::string line = sim_call_text(call) + "\n";
  // The file is opened in append mode and closed again for each line. If it cannot be opened the
  // line is skipped, while the journal in memory already has the call.
  int fd = phone_create_file(journal_file_.c_str(), O_WRONLY | O_APPEND, 0644);
  if (fd < 0) return;
  if (write(fd, line.data(), line.size()) != (ssize_t)line.size())
    fprintf(stderr, "sim sensors: journal %s: %s\n", journal_file_.c_str(),
            strerror(errno));
  close(fd);
}

// Takes the oldest failure of this operation and leaves those of others in place. With Poll,
// Flush, Poll queued, a flush removes the middle entry and both poll failures stay in order.
bool SimSensorsService::takeFailureLocked(SimOp op, SimFailure* how) {
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->first != op) continue;
    *how = it->second;
    failures_.erase(it);
    return true;
  }
  return false;
}

bool SimSensorsService::heldLocked(clock::time_point now) {
  if (hold_file_.empty() || access(phone_path(hold_file_.c_str()), F_OK) != 0)
    return false;
  // Pushing each due time one period past now means that no backlog builds up during the hold:
  // after release, a stream waits a full period counted from the last check made here. Sample
  // positions are kept.
  for (auto& entry : streams_) entry.second.due = now + entry.second.period;
  return true;
}

// The pointer leads into sensors_ and holds only while mutex_ is held, since setSensors replaces
// the list.
const SensorInfo* SimSensorsService::findLocked(int32_t handle) const {
  for (const SensorInfo& s : sensors_)
    if (s.sensorHandle == handle) return &s;
  return nullptr;
}

// Queued events go out before streamed ones, and both share the one limit of maxCount. A result of
// time_point::max() means that no stream is running, so the caller has only its own deadline to
// wait for.
SimSensorsService::clock::time_point SimSensorsService::collectLocked(
    size_t maxCount, clock::time_point now, std::vector<Event>* out) {
  auto on = [this](int32_t h) {
    auto it = active_.find(h);
    return it != active_.end() && it->second;
  };
  // Events of sensors that are off are stepped over and keep their place. With events queued for
  // sensors on, off, on and a maxCount of 2, the first and third leave and the second remains.
  for (auto it = queue_.begin();
       it != queue_.end() && out->size() < maxCount;) {
    if (on(it->sensorHandle)) {
      out->push_back(*it);
      it = queue_.erase(it);
    } else {
      ++it;
    }
  }
  // Streams hand out their samples in the order they fall due, so a fast
  // stream never starves a slow one when the poller lags behind.
  auto live = [&](int32_t handle, const Stream& s) {
    // The sensor must still be listed, because its type is read through findLocked below without a
    // null check. A stream that plays once stops being live when next reaches the number of
    // samples.
    return findLocked(handle) != nullptr && on(handle) && !s.samples.empty() &&
           (s.repeat || s.next < s.samples.size());
  };
  // Each round picks the stream with the earliest due time; on a tie the lower handle wins, as the
  // map is ordered. Periods of 10 and 25 ms started together and polled at 30 ms give samples due
  // at 10, 20, 25 and 30.
  while (out->size() < maxCount) {
    Stream* first = nullptr;
    int32_t first_handle = 0;
    for (auto& [handle, s] : streams_)
      if (live(handle, s) && s.due <= now && (!first || s.due < first->due)) {
        first = &s;
        first_handle = handle;
      }
    if (first == nullptr) break;
    // The event carries the time it was due, not the time of the poll, so late samples stay evenly
    // spaced. The index wraps: with 3 samples, a next of 4 selects sample 1.
    out->push_back(sample_event(
        first_handle, findLocked(first_handle)->type,
        first->samples[first->next % first->samples.size()], first->due));
    first->next++;
    first->due += first->period;
  }
  clock::time_point earliest = clock::time_point::max();
  for (auto& [handle, s] : streams_) {
    if (!live(handle, s)) continue;
    // A live stream is still overdue here only if maxCount ended the loop above. With a 10 ms
    // period, one due more than 160 ms ago is moved to now; next is unchanged, so the samples
    // carry on in order and only time is skipped.
    if (s.due + s.period * kMaxStreamBacklog < now) s.due = now;
    earliest = std::min(earliest, s.due);
  }
  return earliest;
}

CallStatus SimSensorsService::getSensorsList(std::vector<SensorInfo>* list) {
  std::lock_guard<std::mutex> lock(mutex_);
  recordLocked(SimOp::GetSensorsList, -1, 0, 0);
  SimFailure how;
  // The call has no result of its own: every failure is the transport's.
  if (takeFailureLocked(SimOp::GetSensorsList, &how))
    return transport_failure("getSensorsList");
  *list = sensors_;
  return CallStatus::Ok();
}

CallStatus SimSensorsService::activate(int32_t handle, bool enabled,
                                       Result* result) {
  std::lock_guard<std::mutex> lock(mutex_);
  recordLocked(SimOp::Activate, handle, enabled ? 1 : 0, 0);
  SimFailure how;
  if (takeFailureLocked(SimOp::Activate, &how)) {
    if (how == SimFailure::Transport) return transport_failure("activate");
    *result = Result::BAD_VALUE;
    return CallStatus::Ok();
  }
  // Switching an unlisted sensor is refused and leaves active_ unchanged.
  if (findLocked(handle) == nullptr) {
    *result = Result::BAD_VALUE;
    return CallStatus::Ok();
  }
  active_[handle] = enabled;
  auto s = streams_.find(handle);
  // This also runs when the sensor was already on, so a repeated switch-on restarts its samples.
  if (enabled && s != streams_.end()) {
    s->second.next = 0;
    s->second.due = clock::now() + s->second.period;
  }
  if (!enabled) {
    // A flush completion still queued belongs to the switched-off sensor.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [handle](const Event& e) {
                                  // Only flush completions are removed; other queued events of the
                                  // sensor stay and are delivered after the next switch-on.
                                  return e.sensorType ==
                                             SENSOR_TYPE_META_DATA &&
                                         e.sensorHandle == handle;
                                }),
                 queue_.end());
  }
  changed_.notify_all();
  *result = Result::OK;
  return CallStatus::Ok();
}

// Both lists are emptied first, so a failed poll leaves no old events behind, and
// dynamicSensorsAdded is never filled. An injected failure is used up before maxCount is checked.
// The early returns leave a pending wake in place for a later poll.
CallStatus SimSensorsService::poll(
    int32_t maxCount, Result* result, std::vector<Event>* events,
    std::vector<SensorInfo>* dynamicSensorsAdded) {
  events->clear();
  if (dynamicSensorsAdded != nullptr) dynamicSensorsAdded->clear();
  std::unique_lock<std::mutex> lock(mutex_);
  recordLocked(SimOp::Poll, -1, maxCount, 0);
  SimFailure how;
  if (takeFailureLocked(SimOp::Poll, &how)) {
    if (how == SimFailure::Transport) return transport_failure("poll");
    *result = Result::BAD_VALUE;
    return CallStatus::Ok();
  }
  // A zero count is refused, as a real service may refuse it.
  if (maxCount <= 0) {
    *result = Result::BAD_VALUE;
    return CallStatus::Ok();
  }
  // The deadline is fixed once, before the loop, so notifications that bring nothing to deliver do
  // not lengthen the poll.
  auto deadline =
      clock::now() + std::chrono::milliseconds(phone_wait_ms(poll_wait_ms_));
  for (;;) {
    auto now = clock::now();
    if (heldLocked(now)) {
      if (woken_ || now >= deadline) break;
      // Removing the hold file notifies nobody, so the release is seen at the next notification or
      // at the deadline, whichever comes first.
      changed_.wait_until(lock, deadline);
      continue;
    }
    auto next_due = collectLocked((size_t)maxCount, now, events);
    if (!events->empty() || woken_ || now >= deadline) break;
    // Nothing was collected, so every running stream is due later than now and this wait does not
    // spin. It releases mutex_, which lets push, activate and wake run meanwhile. Their
    // notifications send the loop round to collect again.
    changed_.wait_until(lock, std::min(deadline, next_due));
  }
  // A wake is used up even when the poll returns because of events or its deadline. With several
  // polls pending, one wake ends just one of them, as the first to get here clears the flag.
  woken_ = false;
  delivered_ += events->size();
  if (!events->empty()) changed_.notify_all();
  *result = Result::OK;
  return CallStatus::Ok();
}

// The period and latency are only journaled: they do not change how fast a stream delivers. The
// sensor has to be listed but need not be on.
CallStatus SimSensorsService::batch(int32_t handle, int64_t samplingPeriodNs,
                                    int64_t maxReportLatencyNs,
                                    Result* result) {
  std::lock_guard<std::mutex> lock(mutex_);
  recordLocked(SimOp::Batch, handle, samplingPeriodNs, maxReportLatencyNs);
  SimFailure how;
  if (takeFailureLocked(SimOp::Batch, &how)) {
    if (how == SimFailure::Transport) return transport_failure("batch");
    *result = Result::BAD_VALUE;
    return CallStatus::Ok();
  }
  *result = findLocked(handle) ? Result::OK : Result::BAD_VALUE;
  return CallStatus::Ok();
}

CallStatus SimSensorsService::flush(int32_t handle, Result* result) {
  std::lock_guard<std::mutex> lock(mutex_);
  recordLocked(SimOp::Flush, handle, 0, 0);
  SimFailure how;
  if (takeFailureLocked(SimOp::Flush, &how)) {
    if (how == SimFailure::Transport) return transport_failure("flush");
    *result = Result::BAD_VALUE;
    return CallStatus::Ok();
  }
  // Only a sensor that is on can be flushed, since a completion for one that is off would sit
  // undelivered in the queue.
  auto it = active_.find(handle);
  if (it == active_.end() || !it->second) {
    *result = Result::BAD_VALUE;
    return CallStatus::Ok();
  }
  Event meta;
  meta.sensorHandle = handle;
  meta.sensorType = SENSOR_TYPE_META_DATA;
  meta.timestamp = ns_of(clock::now());
  meta.u.meta.what = META_DATA_FLUSH_COMPLETE;
  // Queued at the back, so events of this sensor queued earlier are delivered before the
  // completion.
  queue_.push_back(meta);
  changed_.notify_all();
  *result = Result::OK;
  return CallStatus::Ok();
}

void sim_sensors_install(std::shared_ptr<SimSensorsService> service) {
  if (service == nullptr) {
    sensors_set_provider(nullptr);
    return;
  }
  // The provider holds a share of the service, keeping it alive until another provider is set.
  // Instance names other than "default" get null without being journaled.
  sensors_set_provider(
      [service](const char* instance) -> std::shared_ptr<ISensors> {
        if (instance == nullptr || strcmp(instance, "default") != 0)
          return nullptr;
        if (!service->answerGetService()) return nullptr;
        return service;
      });
}

}  // namespace phone_sensors
