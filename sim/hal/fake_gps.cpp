// The fake GPS module: its interface, its reporting thread and its script.
#include "fake_gps.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>

namespace {

// Plays a GPS receiver: operations log themselves and change one shared state, and a single
// reporting thread, made in init through the program's own thread callback, sends satellite
// reports. A report comes either from send_report's queue or, between start and stop, from the
// script's repeating list. Both kinds are delivered without the mutex, so a callback may call the
// interface. Stop and cleanup leave the thread alive; only reset ends it, after which init can
// make another.
struct module_state {
  std::mutex mutex;
  std::condition_variable changed;
  fake_gps_script script;              // guarded by mutex
  std::vector<std::string> calls;      // guarded by mutex
  GpsCallbacks* callbacks = nullptr;   // guarded by mutex
  std::deque<fake_gps_report> queue;   // guarded by mutex
  unsigned long posted = 0, sent = 0;  // guarded by mutex
  bool thread_made = false;            // guarded by mutex
  bool stopping = false;               // guarded by mutex
  bool started = false;                // guarded by mutex
  bool init_released = false;          // guarded by mutex
  size_t next_repeat = 0;              // guarded by mutex
  int threads_created = 0;             // guarded by mutex
  pthread_t thread{};
};

module_state gps;

void log_call(const std::string& op) {
  std::lock_guard<std::mutex> lock(gps.mutex);
  gps.calls.push_back(op);
}

// Delivers one report to the program, inside its wake lock.
void deliver(const fake_gps_report& r, GpsCallbacks* cb) {
  if (cb->acquire_wakelock_cb) cb->acquire_wakelock_cb();
  if (cb->gnss_sv_status_cb) {
    if (r.null_report) {
      cb->gnss_sv_status_cb(nullptr);
    } else {
      GnssSvStatus status;
      memset(&status, 0, sizeof(status));
      status.size = sizeof(status);
      // A num_svs of 0 or more is passed on even when it disagrees with the list; a negative one
      // means the list's own size.
      status.num_svs = r.num_svs >= 0 ? r.num_svs : (int)r.c_n0.size();
      for (size_t i = 0; i < r.c_n0.size() && i < GNSS_MAX_SVS; i++) {
        GnssSvInfo& sv = status.gnss_sv_list[i];
        sv.size = sizeof(sv);
        sv.svid = (int16_t)(i + 1);
        sv.c_n0_dbhz = r.c_n0[i];
        sv.elevation = 45.0f;
        // Spaces the satellites 40 degrees apart and wraps at a full circle: index 10 gives 400 %
        // 360 = 40.
        sv.azimuth = (float)(i * 40 % 360);
      }
      cb->gnss_sv_status_cb(&status);
    }
  }
  if (cb->release_wakelock_cb) cb->release_wakelock_cb();
}

void reporting_thread(void*) {
  using clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(gps.mutex);
  // Already due at the start, so the first repeating report goes out as soon as start is called.
  clock::time_point next = clock::now();
  auto repeating = [] {
    return gps.started && gps.script.interval_ms > 0 &&
           !gps.script.repeat.empty();
  };
  for (;;) {
    while (!gps.stopping && gps.queue.empty() &&
           !(repeating() && clock::now() >= next)) {
      // A deadline is needed only while repeating; otherwise the thread sleeps until start,
      // send_report or reset notifies it.
      if (repeating())
        gps.changed.wait_until(lock, next);
      else
        gps.changed.wait(lock);
    }
    // Reports still queued are not delivered after a stop request, which is why send_report's wait
    // also ends on stopping.
    if (gps.stopping) return;
    bool queued = !gps.queue.empty();
    fake_gps_report report;
    if (queued) {
      report = gps.queue.front();
      gps.queue.pop_front();
    } else {
      // The counter only grows and the remainder picks the entry: with three entries, 4 picks
      // index 1. The index stays in range even after a shorter list is set.
      report = gps.script.repeat[gps.next_repeat++ % gps.script.repeat.size()];
      next = clock::now() + std::chrono::milliseconds(gps.script.interval_ms);
    }
    GpsCallbacks* cb = gps.callbacks;
    lock.unlock();
    if (cb != nullptr) deliver(report, cb);
    lock.lock();
    // Only queued reports are counted, to match the numbers send_report hands out.
    if (queued) {
      gps.sent++;
      gps.changed.notify_all();
    }
  }
}

int gps_init(GpsCallbacks* cb) {
  log_call("init");
  std::unique_lock<std::mutex> lock(gps.mutex);
  gps.changed.wait(lock,
                   [] { return !gps.script.hold_init || gps.init_released; });
  if (cb == nullptr || cb->size != sizeof(GpsCallbacks)) return -1;
  if (gps.script.init_status != 0) return gps.script.init_status;
  gps.callbacks = cb;
  // A later init replaces the callbacks but keeps the thread. A new thread blocks on the mutex
  // until init returns, and threads_created also counts an attempt that gave no thread.
  if (!gps.thread_made && cb->create_thread_cb != nullptr) {
    gps.threads_created++;
    gps.thread =
        cb->create_thread_cb("fake_gps_reports", reporting_thread, nullptr);
    gps.thread_made = gps.thread != 0;
  }
  return gps.thread_made ? 0 : -1;
}

int gps_start(void) {
  log_call("start");
  std::lock_guard<std::mutex> lock(gps.mutex);
  if (gps.script.start_status != 0) return gps.script.start_status;
  gps.started = true;
  gps.changed.notify_all();
  return 0;
}

int gps_stop(void) {
  log_call("stop");
  std::lock_guard<std::mutex> lock(gps.mutex);
  gps.started = false;
  gps.changed.notify_all();
  return 0;
}

void gps_cleanup(void) {
  log_call("cleanup");
}

void gps_delete_aiding_data(uint16_t flags) {
  log_call("delete_aiding_data " + std::to_string(flags));
}

const GpsInterface interface = {
    sizeof(GpsInterface),   gps_init, gps_start, gps_stop, gps_cleanup,
    gps_delete_aiding_data,
};

const GpsInterface* get_interface(gps_device_t*) {
  std::lock_guard<std::mutex> lock(gps.mutex);
  return gps.script.no_interface ? nullptr : &interface;
}

int close_device(hw_device_t*) {
  return 0;
}

gps_device_t device = {{HARDWARE_DEVICE_TAG, 0, nullptr, close_device},
                       get_interface};

int open_device(const hw_module_t* module, const char* id, hw_device_t** out) {
  log_call("open");
  {
    // The scripted failure is checked before the id, so it wins for a wrong id too; the open is
    // logged either way.
    std::lock_guard<std::mutex> lock(gps.mutex);
    if (gps.script.open_fails) return -ENODEV;
  }
  if (id == nullptr || strcmp(id, GPS_HARDWARE_MODULE_ID) != 0) return -EINVAL;
  device.common.module = const_cast<hw_module_t*>(module);
  *out = &device.common;
  return 0;
}

hw_module_methods_t methods = {open_device};

}  // namespace

namespace fake_gps {

hw_module_t module = {
    HARDWARE_MODULE_TAG, 1,     0,        GPS_HARDWARE_MODULE_ID,
    "fake GPS receiver", "sim", &methods, nullptr};

void set_script(const fake_gps_script& script) {
  std::lock_guard<std::mutex> lock(gps.mutex);
  gps.script = script;
  gps.calls.clear();
}

std::vector<std::string> calls() {
  std::lock_guard<std::mutex> lock(gps.mutex);
  return gps.calls;
}

bool send_report(const fake_gps_report& report) {
  std::unique_lock<std::mutex> lock(gps.mutex);
  if (!gps.thread_made) return false;
  gps.queue.push_back(report);
  unsigned long n = ++gps.posted;
  gps.changed.notify_all();
  // Reports leave the queue in order, so sent reaching n means this one's callbacks are over. The
  // reporting thread must not call this, as it would wait for itself.
  gps.changed.wait(lock, [n] { return gps.sent >= n || gps.stopping; });
  return gps.sent >= n;
}

void release_init() {
  std::lock_guard<std::mutex> lock(gps.mutex);
  gps.init_released = true;
  gps.changed.notify_all();
}

int threads_created() {
  std::lock_guard<std::mutex> lock(gps.mutex);
  return gps.threads_created;
}

void reset() {
  std::unique_lock<std::mutex> lock(gps.mutex);
  if (gps.thread_made) {
    gps.stopping = true;
    gps.changed.notify_all();
    // The mutex is released for the join because the thread must take it to see stopping. The
    // handle has to be joinable, which depends on the program's create_thread_cb.
    pthread_t t = gps.thread;
    lock.unlock();
    pthread_join(t, nullptr);
    lock.lock();
  }
  gps.thread_made = gps.stopping = gps.started = false;
  gps.init_released = false;
  gps.callbacks = nullptr;
  gps.queue.clear();
  gps.calls.clear();
  gps.posted = gps.sent = 0;
  gps.next_repeat = 0;
  gps.threads_created = 0;
}

fake_gps_script load_script(const std::string& satellites_file,
                            int interval_ms) {
  fake_gps_script script;
  script.interval_ms = interval_ms;
  fake_gps_report report;
  std::ifstream in(satellites_file);
  if (in) {
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      // Each line is one satellite's signal, and text that is not a number counts as 0. The lines
      // together form a single report, repeated every interval_ms, or not at all when that is 0 or
      // less.
      report.c_n0.push_back(strtof(line.c_str(), nullptr));
    }
  } else {
    report.c_n0 = {41.0f, 38.5f, 36.0f, 33.0f, 29.5f, 24.0f};
  }
  script.repeat.push_back(report);
  return script;
}

}  // namespace fake_gps
