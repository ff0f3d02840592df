// The fake NFC controller module: its device, its responder thread and its
// script.
#include "fake_nfc.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>

namespace {

using clock_type = std::chrono::steady_clock;
using bytes = std::vector<uint8_t>;

// One report to the program: an event or a packet, due at `when`.
struct report {
  // Chooses the callback: true passes event and status to event_cb, false passes packet to
  // data_cb.
  bool is_event;
  nfc_event_t event;
  nfc_status_t status;
  bytes packet;
  clock_type::time_point when;
};

// State shared by the program's threads and the responder. The hal_ functions log calls and queue
// reports here, the responder takes reports out, and changed wakes it for a new report or a stop.
struct module_state {
  std::mutex mutex;
  std::condition_variable changed;
  fake_nfc_script script;                        // guarded by mutex
  std::vector<std::string> calls;                // guarded by mutex
  std::deque<report> queue;                      // guarded by mutex
  nfc_stack_callback_t* event_cb = nullptr;      // guarded by mutex
  nfc_stack_data_callback_t* data_cb = nullptr;  // guarded by mutex
  // Tells the responder to go on, and tells stop_responder that there is a thread to join.
  bool running = false;                          // guarded by mutex
  int hal_closes = 0, device_closes = 0;         // guarded by mutex
  // Holds a joinable thread only while running is true.
  pthread_t thread{};
};

module_state nfc;

// hal_write compares the whole command with this, so another length or byte gets no reset answer.
const bytes kResetCmd = {0x20, 0x00, 0x01, 0x01};
const bytes kResetRsp = {0x40, 0x00, 0x03, 0x00, 0x10, 0x01};
const bytes kInitCmd = {0x20, 0x01, 0x00};
const bytes kInitRsp = {0x40, 0x01, 0x14, 0x00, 0x03, 0x0e, 0x02, 0x00,
                        0x03, 0x01, 0x02, 0x03, 0x80, 0x00, 0xff, 0xff,
                        0x00, 0x00, 0x01, 0x24, 0x02, 0x01, 0x00};
const uint8_t kMapCmd = 0x00, kDiscoverCmd = 0x03;  // opcodes of group 21

std::string hex_of(const uint8_t* p, size_t n) {
  std::string out;
  // Room for a space, two digits and the terminator; the bytes 0x20 0x00 come out as "20 00".
  char b[4];
  for (size_t i = 0; i < n; i++) {
    snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
    out += b;
  }
  return out;
}

// Queues a report `delay_ms` from now (under the mutex).
void queue_locked(report r, int delay_ms) {
  r.when = clock_type::now() + std::chrono::milliseconds(delay_ms);
  // Reports go out in the order queued, not by due time: one due now waits behind an earlier one
  // due in a second.
  nfc.queue.push_back(r);
  nfc.changed.notify_all();
}

void queue_event_locked(nfc_event_t event, nfc_status_t status) {
  queue_locked({true, event, status, {}, {}}, 0);
}

void queue_packet_locked(const bytes& packet, int delay_ms = 0) {
  queue_locked({false, 0, 0, packet, {}}, delay_ms);
}

// Delivers queued reports one by one until running turns false. It holds the mutex except while
// waiting or inside a callback.
void* responder(void*) {
  std::unique_lock<std::mutex> lock(nfc.mutex);
  for (;;) {
    // Tested again after every wake-up, which can mean a new report, a due time, a stop or nothing
    // at all.
    while (nfc.running &&
           (nfc.queue.empty() || nfc.queue.front().when > clock_type::now())) {
      if (nfc.queue.empty())
        nfc.changed.wait(lock);
      else
        nfc.changed.wait_until(lock, nfc.queue.front().when);
    }
    // Checked before the queue is touched, so a stop drops the reports still waiting.
    if (!nfc.running) return nullptr;
    // Report and callbacks are copied under the mutex, then used without it, so the program can
    // call hal_write from its callback without a deadlock.
    report r = nfc.queue.front();
    nfc.queue.pop_front();
    nfc_stack_callback_t* event_cb = nfc.event_cb;
    nfc_stack_data_callback_t* data_cb = nfc.data_cb;
    lock.unlock();
    if (r.is_event && event_cb) event_cb(r.event, r.status);
    if (!r.is_event && data_cb)
      data_cb((uint16_t)r.packet.size(), r.packet.data());
    lock.lock();
  }
}

// The tag notification the script asks for.
bytes tag_packet(const fake_nfc_script& s) {
  // The script's ints are cut to one byte each: 2 and 4 go out unchanged, 258 would go out as 2.
  bytes p = {0x61,
             0x05,
             0x0a,
             0x01,
             (uint8_t)s.tag_interface,
             (uint8_t)s.tag_protocol,
             0x00,
             0xff,
             0x01,
             0x0a,
             0x00,
             0x00,
             0x00};
  // Keeps the 13 bytes above and appends 287 of 0xee.
  if (s.oversize_packet) p.resize(300, 0xee);
  return p;
}

int hal_open(const nfc_nci_device_t*, nfc_stack_callback_t* event_cb,
             nfc_stack_data_callback_t* data_cb) {
  std::unique_lock<std::mutex> lock(nfc.mutex);
  nfc.calls.push_back("open");
  // A second open is logged but leaves the running session and its callbacks as they are.
  if (nfc.running) return -EBUSY;
  nfc.event_cb = event_cb;
  nfc.data_cb = data_cb;
  // hal_core_initialized can queue an event with no responder running; such leftovers must not
  // reach this session.
  nfc.queue.clear();
  // A copy, because set_script may replace the script while the mutex is released below.
  const fake_nfc_script s = nfc.script;
  if (s.synchronous && s.open == fake_nfc_script::kOpenEvent) {
    // The callback runs on the caller's thread, without the mutex, since it may call functions
    // here that lock it. Only the open event has this synchronous form; the reset packet goes
    // through the queue either way.
    lock.unlock();
    event_cb(NFC_EVENT_OPEN_DONE, (nfc_status_t)s.open_status);
    lock.lock();
  } else if (s.open == fake_nfc_script::kOpenEvent) {
    queue_event_locked(NFC_EVENT_OPEN_DONE, (nfc_status_t)s.open_status);
  } else if (s.open == fake_nfc_script::kResetPacket) {
    queue_packet_locked(kResetRsp);
  }
  nfc.running = true;
  // The new thread blocks on the mutex until this function releases it, so nfc.thread is stored
  // before any queued report goes out.
  if (pthread_create(&nfc.thread, nullptr, responder, nullptr) != 0) {
    nfc.running = false;
    return -EAGAIN;
  }
  return 0;
}

int hal_write(const nfc_nci_device_t*, uint16_t len, const uint8_t* data) {
  std::lock_guard<std::mutex> lock(nfc.mutex);
  nfc.calls.push_back("write " + hex_of(data, len));
  // Logged above even when refused, so tests see writes made before an open or after a close.
  if (!nfc.running) return -EIO;
  bytes cmd(data, data + len);
  const fake_nfc_script& s = nfc.script;
  // The write still counts as taken in full; the program just gets no answer. Unknown commands end
  // the same way.
  if (!s.answer_commands) return len;
  if (cmd == kResetCmd) {
    queue_packet_locked(kResetRsp);
  } else if (cmd == kInitCmd) {
    queue_packet_locked(kInitRsp);
  } else if (len >= 2 && data[0] == 0x21 && data[1] == kMapCmd) {
    queue_packet_locked({0x41, 0x00, 0x01, 0x00});
  } else if (len >= 2 && data[0] == 0x21 && data[1] == kDiscoverCmd) {
    // Queued ahead of the tag, so the program has its discovery answer first; with a tag_delay_ms
    // of 20 the tag follows about 20 ms later.
    queue_packet_locked({0x41, 0x03, 0x01, 0x00});
    if (s.tag) queue_packet_locked(tag_packet(s), s.tag_delay_ms);
  }
  return len;
}

int hal_core_initialized(const nfc_nci_device_t*, uint8_t*) {
  std::unique_lock<std::mutex> lock(nfc.mutex);
  nfc.calls.push_back("core_initialized");
  const fake_nfc_script s = nfc.script;
  if (!s.post_init) return 0;
  if (s.synchronous) {
    nfc_stack_callback_t* cb = nfc.event_cb;
    lock.unlock();
    // cb is null before the first open and after a close.
    if (cb) cb(NFC_EVENT_POST_INIT_DONE, (nfc_status_t)s.post_init_status);
    return 0;
  }
  queue_event_locked(NFC_EVENT_POST_INIT_DONE,
                     (nfc_status_t)s.post_init_status);
  return 0;
}

// Stops and joins the responder; called without the mutex.
void stop_responder() {
  std::unique_lock<std::mutex> lock(nfc.mutex);
  // Makes a repeated stop harmless, such as reset after hal_close: the thread is joined once.
  if (!nfc.running) return;
  nfc.running = false;
  nfc.changed.notify_all();
  pthread_t t = nfc.thread;
  // The responder needs the mutex to see running turn false; holding it across the join would
  // deadlock. For the same reason of waiting on itself, the responder's own callbacks must not get
  // here.
  lock.unlock();
  pthread_join(t, nullptr);
  lock.lock();
  // Cleared after the join, when no callback can still be in progress.
  nfc.queue.clear();
  nfc.event_cb = nullptr;
  nfc.data_cb = nullptr;
}

int hal_close(const nfc_nci_device_t*) {
  {
    // Released at the end of this block, because stop_responder locks the same non-recursive
    // mutex.
    std::lock_guard<std::mutex> lock(nfc.mutex);
    nfc.calls.push_back("close");
    nfc.hal_closes++;
  }
  stop_responder();
  return 0;
}

// Frees nothing, as the device is static, and leaves the responder running: that is hal_close's
// job.
int device_close(hw_device_t*) {
  std::lock_guard<std::mutex> lock(nfc.mutex);
  nfc.calls.push_back("device close");
  nfc.device_closes++;
  return 0;
}

nfc_nci_device_t device = {
    {HARDWARE_DEVICE_TAG, 0, nullptr, device_close},
    hal_open,
    hal_write,
    hal_core_initialized,
    hal_close,
};

int open_device(const hw_module_t* module, const char* id, hw_device_t** out) {
  std::lock_guard<std::mutex> lock(nfc.mutex);
  nfc.calls.push_back("device open");
  // The scripted failure comes before the id check, so it wins for a wrong id too.
  if (nfc.script.device_open_fails) return -ENODEV;
  if (id == nullptr || strcmp(id, NFC_NCI_CONTROLLER) != 0) return -EINVAL;
  device.common.module = const_cast<hw_module_t*>(module);
  *out = &device.common;
  return 0;
}

hw_module_methods_t methods = {open_device};

}  // namespace

namespace fake_nfc {

hw_module_t module = {
    HARDWARE_MODULE_TAG,   1,     0,        NFC_NCI_HARDWARE_MODULE_ID,
    "fake NFC controller", "sim", &methods, nullptr};

// Leaves a running responder and its queue alone; the next write or core_initialized follows the
// new script.
void set_script(const fake_nfc_script& script) {
  std::lock_guard<std::mutex> lock(nfc.mutex);
  nfc.script = script;
  nfc.calls.clear();
  nfc.hal_closes = nfc.device_closes = 0;
}

void reset() {
  // Stopped first, so that calls logged by a last callback are cleared along with the rest.
  stop_responder();
  set_script(fake_nfc_script());
}

std::vector<std::string> calls() {
  std::lock_guard<std::mutex> lock(nfc.mutex);
  return nfc.calls;
}

int hal_closes() {
  std::lock_guard<std::mutex> lock(nfc.mutex);
  return nfc.hal_closes;
}

int device_closes() {
  std::lock_guard<std::mutex> lock(nfc.mutex);
  return nfc.device_closes;
}

fake_nfc_script load_script(const std::string& file) {
  fake_nfc_script s;
  // Set before reading, so it holds for a missing file or one without tag_delay_ms.
  s.tag_delay_ms = 1000;
  std::ifstream in(file);
  std::string word;
  while (in >> word) {
    size_t eq = word.find('=');
    if (eq == std::string::npos) continue;
    std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    if (key == "open") {
      // Any other word, "event" included, selects the open event.
      s.open = value == "reset"  ? fake_nfc_script::kResetPacket
               : value == "none" ? fake_nfc_script::kOpenSilent
                                 : fake_nfc_script::kOpenEvent;
    } else if (key == "open_status") {
      s.open_status = atoi(value.c_str());
    } else if (key == "tag") {
      int i = 0, p = 0;
      // Needs both numbers: "2,4" gives interface 2 and protocol 4, while "2" alone means no tag.
      s.tag = value != "none" && sscanf(value.c_str(), "%d,%d", &i, &p) == 2;
      s.tag_interface = i;
      s.tag_protocol = p;
    } else if (key == "tag_delay_ms") {
      s.tag_delay_ms = atoi(value.c_str());
    }
  }
  return s;
}

}  // namespace fake_nfc
