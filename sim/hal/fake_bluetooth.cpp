// The fake Bluetooth stack: its interface, its stack thread and its script.
#include "fake_bluetooth.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

namespace {

// Plays a Bluetooth stack whose operations log themselves, update shared state and queue events,
// while one stack thread takes the events in order and calls the program back. Everything lives in
// one state object under one mutex, and one condition variable signals new calls, new events,
// deliveries, a released hold and the stop. Init starts the thread, and until then no event is
// queued; cleanup and reset let it drain the queue and join it. The program's callbacks are made
// without the mutex, so they may call the interface again.
struct stack_state {
  std::mutex mutex;
  std::condition_variable changed;
  fake_bt_script script;                    // guarded by mutex
  std::vector<std::string> calls;           // guarded by mutex
  std::deque<std::function<void()>> queue;  // guarded by mutex
  unsigned long posted = 0, delivered = 0;  // guarded by mutex
  bool thread_running = false;              // guarded by mutex
  bool stopping = false;                    // guarded by mutex
  bool discovering = false;                 // guarded by mutex
  bool cancelled = false;                   // guarded by mutex
  bool released = false;                    // guarded by mutex: a held
                                            // discovery may go on
  size_t after_cancel = 0;                  // guarded by mutex
  bt_callbacks_t* callbacks = nullptr;      // guarded by mutex; kept after
                                            // cleanup, as a late report needs
  bt_os_callouts_t* callouts = nullptr;     // guarded by mutex
  int alarms_fired = 0;                     // guarded by mutex
  pthread_t thread{};
};

stack_state stack;

// Takes the mutex itself, so an operation must log before it locks, as the mutex is not recursive.
// The notify wakes wait_call.
void log_call(const std::string& op) {
  std::lock_guard<std::mutex> lock(stack.mutex);
  stack.calls.push_back(op);
  stack.changed.notify_all();
}

// Queues `event` for the stack thread; returns its number.
unsigned long post_locked(std::function<void()> event) {
  stack.queue.push_back(std::move(event));
  stack.changed.notify_all();
  return ++stack.posted;
}

void* stack_thread(void*) {
  std::unique_lock<std::mutex> lock(stack.mutex);
  for (;;) {
    stack.changed.wait(lock,
                       [] { return stack.stopping || !stack.queue.empty(); });
    if (stack.queue.empty()) break;  // stopping, and everything delivered
    std::function<void()> event = std::move(stack.queue.front());
    stack.queue.pop_front();
    lock.unlock();
    event();  // the program's callbacks run without the stack's lock
    lock.lock();
    // Counted after the event has returned, so a waiter that sees its number reached knows the
    // callback is over.
    stack.delivered++;
    stack.changed.notify_all();
  }
  return nullptr;
}

bt_callbacks_t* callbacks() {
  std::lock_guard<std::mutex> lock(stack.mutex);
  return stack.callbacks;
}

void report_state(int state) {
  if (bt_callbacks_t* cb = callbacks(); cb && cb->adapter_state_changed_cb)
    cb->adapter_state_changed_cb((bt_state_t)state);
}

// The scripted time an adapter takes to switch, on the stack thread; a
// cleanup cuts it short.
void state_delay() {
  std::unique_lock<std::mutex> lock(stack.mutex);
  int ms = stack.script.state_delay_ms;
  // Other notifies on the same condition variable do not end this wait early, since only stopping
  // satisfies it. The stack thread sleeps here, so the events queued behind this one are late too.
  if (ms > 0)
    stack.changed.wait_for(lock, std::chrono::milliseconds(ms),
                           [] { return stack.stopping; });
}

void report_state_late(int state) {
  state_delay();
  report_state(state);
}

void report_discovery(int state) {
  if (bt_callbacks_t* cb = callbacks(); cb && cb->discovery_state_changed_cb)
    cb->discovery_state_changed_cb((bt_discovery_state_t)state);
}

// Reports one found device, unless a cancel took effect before it.
void report_device(const fake_bt_device& d) {
  {
    std::lock_guard<std::mutex> lock(stack.mutex);
    if (!stack.discovering) return;
    // With found_after_cancel at 1 and a cancel after the first of three devices, the second takes
    // the count from 1 to 0 and is reported, and the third is dropped.
    if (stack.cancelled) {
      if (stack.after_cancel == 0) return;
      stack.after_cancel--;
    }
  }
  uint8_t addr[6];
  memcpy(addr, d.addr, sizeof(addr));
  std::string name = d.name;
  int8_t rssi = d.rssi;
  // kNameSize stands for the name's real length; other lengths and the null flags pass through
  // unchecked, so a script can send malformed properties. The signal strength comes last, so a
  // count of 2 leaves it out.
  bt_property_t props[3] = {
      {BT_PROPERTY_BDNAME,
       d.name_len != fake_bt_device::kNameSize ? d.name_len : (int)name.size(),
       d.name_null ? nullptr : &name[0]},
      {BT_PROPERTY_BDADDR, d.addr_len, d.addr_null ? nullptr : addr},
      {BT_PROPERTY_REMOTE_RSSI, 1, &rssi},
  };
  if (bt_callbacks_t* cb = callbacks(); cb && cb->device_found_cb)
    cb->device_found_cb(d.has_rssi ? 3 : 2, props);
}

// Discovery's natural end, unless a cancel already ended it.
void end_discovery() {
  {
    // Clearing the flag under the mutex lets one stop through: of the natural end and the one a
    // cancel queues, the first to run reports it and the second finds nothing to do.
    std::lock_guard<std::mutex> lock(stack.mutex);
    if (!stack.discovering) return;
    stack.discovering = false;
  }
  report_discovery(BT_DISCOVERY_STOPPED);
}

void alarm_fired(void*) {
  std::lock_guard<std::mutex> lock(stack.mutex);
  stack.alarms_fired++;
}

// stopping stays set until the join is over, and the mutex is free meanwhile because the thread
// needs it to drain the queue. The stack thread must not call this, as it would be joining itself.
void stop_thread() {
  std::unique_lock<std::mutex> lock(stack.mutex);
  if (!stack.thread_running) return;
  stack.stopping = true;
  stack.changed.notify_all();
  lock.unlock();
  pthread_join(stack.thread, nullptr);
  lock.lock();
  stack.thread_running = false;
  stack.stopping = false;
}

int bt_init(bt_callbacks_t* cb) {
  log_call("init");
  if (cb == nullptr || cb->size != sizeof(bt_callbacks_t))
    return BT_STATUS_FAIL;
  std::lock_guard<std::mutex> lock(stack.mutex);
  stack.callbacks = cb;
  if (!stack.thread_running) {
    // The new thread blocks on the mutex until init returns, by which time the attach event below
    // is queued. A second init keeps the thread, replaces the callbacks and queues another attach.
    if (pthread_create(&stack.thread, nullptr, stack_thread, nullptr) != 0)
      return BT_STATUS_NOMEM;
    stack.thread_running = true;
  }
  post_locked([] {
    if (bt_callbacks_t* c = callbacks(); c && c->thread_evt_cb)
      c->thread_evt_cb(ASSOCIATE_JVM);
  });
  return BT_STATUS_SUCCESS;
}

int bt_set_os_callouts(bt_os_callouts_t* callouts) {
  log_call("set_os_callouts");
  if (callouts == nullptr || callouts->size != sizeof(bt_os_callouts_t))
    return BT_STATUS_FAIL;
  std::lock_guard<std::mutex> lock(stack.mutex);
  stack.callouts = callouts;
  return BT_STATUS_SUCCESS;
}

int bt_enable(bool guest_mode) {
  log_call(guest_mode ? "enable guest" : "enable");
  std::lock_guard<std::mutex> lock(stack.mutex);
  if (stack.script.enable_status != BT_STATUS_SUCCESS)
    return stack.script.enable_status;
  // The callout runs with the mutex held and alarm_fired takes that mutex, so the alarm has to
  // fire later from another thread, not inside this call.
  if (stack.script.arms_wake_alarm && stack.callouts != nullptr)
    stack.callouts->set_wake_alarm(10, true, alarm_fired, nullptr);
  if (stack.script.reports_on && stack.thread_running)
    post_locked([] { report_state_late(BT_STATE_ON); });
  return BT_STATUS_SUCCESS;
}

int bt_disable(void) {
  log_call("disable");
  std::lock_guard<std::mutex> lock(stack.mutex);
  // Discovery ends silently here: the devices and the end still queued find the flag false, and no
  // stop is reported.
  stack.discovering = false;
  if (stack.script.reports_off && stack.thread_running)
    post_locked([] { report_state_late(BT_STATE_OFF); });
  return BT_STATUS_SUCCESS;
}

void bt_cleanup(void) {
  log_call("cleanup");
  {
    std::lock_guard<std::mutex> lock(stack.mutex);
    // The detach is queued behind the events already waiting, and stop_thread then lets the thread
    // deliver them before it ends.
    if (stack.thread_running)
      post_locked([] {
        if (bt_callbacks_t* c = callbacks(); c && c->thread_evt_cb)
          c->thread_evt_cb(DISASSOCIATE_JVM);
      });
  }
  stop_thread();
}

int bt_set_adapter_property(const bt_property_t* p) {
  char op[64];
  // Only the first byte of the value is logged, and -1 stands for a missing one: type 7, length 1
  // and byte 2 give "set_adapter_property 7 1 2".
  int value = p != nullptr && p->val != nullptr && p->len >= 1
                  ? *(const uint8_t*)p->val
                  : -1;
  snprintf(op, sizeof(op), "set_adapter_property %d %d %d",
           p != nullptr ? (int)p->type : -1, p != nullptr ? p->len : -1, value);
  log_call(op);
  return BT_STATUS_SUCCESS;
}

int bt_start_discovery(void) {
  log_call("start_discovery");
  std::lock_guard<std::mutex> lock(stack.mutex);
  if (!stack.thread_running) return BT_STATUS_NOT_READY;
  stack.discovering = true;
  stack.cancelled = false;
  // The cancel limit and the hold are taken from the script now, so a set_script during discovery
  // does not change them. A finish_discovery made before this point is overwritten.
  stack.after_cancel = stack.script.found_after_cancel;
  stack.released = !stack.script.holds_discovery;
  post_locked([] { report_discovery(BT_DISCOVERY_STARTED); });
  // This event blocks the stack thread until finish_discovery, and the events behind it wait as
  // well. stopping also lets it go, or the join in stop_thread would never end.
  post_locked([] {
    std::unique_lock<std::mutex> lock(stack.mutex);
    stack.changed.wait(lock, [] { return stack.released || stack.stopping; });
  });
  // Each event owns a copy of its device, as the script may be replaced before the event runs.
  for (const fake_bt_device& d : stack.script.devices)
    post_locked([d] { report_device(d); });
  post_locked(end_discovery);
  return BT_STATUS_SUCCESS;
}

int bt_cancel_discovery(void) {
  log_call("cancel_discovery");
  std::lock_guard<std::mutex> lock(stack.mutex);
  if (!stack.script.honours_cancel || !stack.discovering || stack.cancelled)
    return BT_STATUS_SUCCESS;
  stack.cancelled = true;
  // The devices already on their way still come (as many as the script
  // lets through), then discovery reports its stop.
  post_locked(end_discovery);
  return BT_STATUS_SUCCESS;
}

const bt_interface_t interface = {
    sizeof(bt_interface_t),
    bt_init,
    bt_enable,
    bt_disable,
    bt_cleanup,
    bt_set_adapter_property,
    bt_start_discovery,
    bt_cancel_discovery,
    bt_set_os_callouts,
};

const bt_interface_t* get_interface(void) {
  return &interface;
}

int close_device(hw_device_t*) {
  return 0;
}

bluetooth_device_t device = {
    {HARDWARE_DEVICE_TAG, 0, nullptr, close_device},
    get_interface,
};

int open_device(const hw_module_t* module, const char* id, hw_device_t** out) {
  if (id == nullptr || strcmp(id, BT_STACK_MODULE_ID) != 0) return -EINVAL;
  device.common.module = const_cast<hw_module_t*>(module);
  *out = &device.common;
  return 0;
}

hw_module_methods_t methods = {open_device};

bool flag_of(const std::string& v) {
  return v == "1" || v == "true" || v == "yes";
}

bool parse_address(const std::string& text, uint8_t out[6]) {
  unsigned b[6];
  // Each field takes at most two hex digits, so it fits a byte, and out is written only when all
  // six were read.
  if (sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2],
             &b[3], &b[4], &b[5]) != 6)
    return false;
  for (int i = 0; i < 6; i++) out[i] = (uint8_t)b[i];
  return true;
}

}  // namespace

namespace fake_bt {

bluetooth_module_t module = {{HARDWARE_MODULE_TAG, 1, 0, BT_HARDWARE_MODULE_ID,
                              "fake Bluetooth stack", "sim", &methods,
                              nullptr}};

void set_script(const fake_bt_script& script) {
  std::lock_guard<std::mutex> lock(stack.mutex);
  stack.script = script;
  stack.calls.clear();
}

std::vector<std::string> calls() {
  std::lock_guard<std::mutex> lock(stack.mutex);
  return stack.calls;
}

bool wait_call(const std::string& op, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(stack.mutex);
  // An entry already in the log counts, so the operation may come before the wait. To wait for the
  // same operation twice, clear the log with set_script in between.
  return stack.changed.wait_for(lock, limit, [&] {
    for (const std::string& c : stack.calls)
      if (c == op) return true;
    return false;
  });
}

bool report_adapter_state(int state) {
  std::unique_lock<std::mutex> lock(stack.mutex);
  if (stack.callbacks == nullptr) return false;
  if (stack.thread_running) {
    // The event goes behind the earlier ones, so this waits for them too, a held discovery
    // included. A callback must not call this, because the stack thread would then wait for
    // itself.
    unsigned long n = post_locked([state] { report_state(state); });
    stack.changed.wait(lock, [n] { return stack.delivered >= n; });
    return true;
  }
  // The stack thread has ended: the report comes from a thread of its own.
  lock.unlock();
  pthread_t late;
  if (pthread_create(
          &late, nullptr,
          [](void* s) -> void* {
            report_state((int)(intptr_t)s);
            return nullptr;
          },
          (void*)(intptr_t)state) != 0)
    return false;
  pthread_join(late, nullptr);
  return true;
}

void finish_discovery() {
  std::lock_guard<std::mutex> lock(stack.mutex);
  stack.released = true;
  stack.changed.notify_all();
}

int wake_alarms_fired() {
  std::lock_guard<std::mutex> lock(stack.mutex);
  return stack.alarms_fired;
}

void reset() {
  // The thread is joined before the lock is taken, as stop_thread locks for itself and the last
  // events still use the callbacks cleared below.
  stop_thread();
  std::lock_guard<std::mutex> lock(stack.mutex);
  stack.queue.clear();
  stack.calls.clear();
  stack.callbacks = nullptr;
  stack.callouts = nullptr;
  stack.discovering = stack.cancelled = false;
  stack.released = false;
  stack.alarms_fired = 0;
}

fake_bt_script load_script(const std::string& devices_file,
                           const std::string& adapter_file) {
  fake_bt_script script;
  std::ifstream devices(devices_file);
  if (devices) {
    std::string line;
    while (std::getline(devices, line)) {
      if (line.empty() || line[0] == '#') continue;
      fake_bt_device d;
      // The first tab ends the address and a second one ends the name: an address followed by tab,
      // "desk", tab, "-70" gives the name "desk" and rssi -70. Without a second tab rssi stays at
      // -50, and a line with an unreadable address is skipped.
      size_t tab = line.find('\t');
      if (!parse_address(line.substr(0, tab), d.addr)) continue;
      d.name = tab == std::string::npos ? "" : line.substr(tab + 1);
      size_t rssi_tab = d.name.find('\t');
      if (rssi_tab != std::string::npos) {
        d.rssi = (int8_t)atoi(d.name.c_str() + rssi_tab + 1);
        d.name.resize(rssi_tab);
      }
      script.devices.push_back(d);
    }
  } else {
    // Used only when the file cannot be opened; a file that exists but is empty means no device in
    // range.
    const char* names[] = {"factory-headset", "line-7 speaker",
                           "operator phone"};
    for (int i = 0; i < 3; i++) {
      fake_bt_device d;
      uint8_t addr[6] = {0x40, 0x4e, 0x36, 0x5a, 0x10, (uint8_t)(0x21 + i)};
      memcpy(d.addr, addr, sizeof(addr));
      d.name = names[i];
      script.devices.push_back(d);
    }
  }
  std::ifstream adapter(adapter_file);
  std::string line;
  while (adapter && std::getline(adapter, line)) {
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // Keys must match exactly, with no spaces around them, and unknown ones are ignored. flag_of
    // takes only "1", "true" and "yes" as on.
    if (key == "enable_status") script.enable_status = atoi(value.c_str());
    if (key == "reports_on") script.reports_on = flag_of(value);
    if (key == "reports_off") script.reports_off = flag_of(value);
    if (key == "honours_cancel") script.honours_cancel = flag_of(value);
    if (key == "state_delay_ms") script.state_delay_ms = atoi(value.c_str());
  }
  return script;
}

}  // namespace fake_bt
