// The Bluetooth scan: the stack's interface calls, its callbacks and the
// scan's steps.
#include "bt_scan.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "common/bt_callouts.h"
#include "common/common_log.h"
#include "common/test_deadline.h"
#include "daemon_senders.h"
#include "platform/root_files.h"
#include "platform/wait_time.h"

// Runs one complete scan on the caller's thread while the stack reports on its own.
// eng_bt_scan_start claims the `background` flag and empties the list, run_scan loads and enables
// the stack and starts discovery, and the clean-up follows on every path. The callbacks store what
// they learn under the lock and post the two semaphores on which the scan's thread waits.
// Interface calls are made with the lock free, because their status is then stored under that same
// lock.
bt_scan_state_t bt_scan_state;

int scan_enable = BT_SCAN_MODE_CONNECTABLE_DISCOVERABLE;
bt_property_t scan_enable_property = {BT_PROPERTY_ADAPTER_SCAN_MODE, 1,
                                      &scan_enable};

namespace {

// The time-out messages in run_scan and eng_bt_scan_start spell out 3 s and 20 s by hand, so
// change them together with these limits.
const long kAdapterWaitMs = 3000;
const long kDiscoveryWaitMs = 20000;
const long kSettleMs = 1000;  // between the adapter's ON and discovery

// Where the stack keeps its pairing records; a scan starts without them.
const char* const kStackConfigFiles[] = {
    "/data/misc/bluedroid/bt_config.xml",
    "/data/misc/bluedroid/bt_config.new",
    "/data/misc/bluedroid/bt_config.old",
};

// Filled by position: the order must stay that of bt_callbacks_t, or a report reaches the wrong
// function.
bt_callbacks_t sBtCallbacks = {
    sizeof(bt_callbacks_t),
    adapter_state_changed,
    NULL,  // adapter properties
    NULL,  // remote device properties
    device_found_cb,
    discovery_state_changed_cb,
    NULL,  // pin request
    NULL,  // ssp request
    NULL,  // bond state
    NULL,  // acl state
    thread_event_cb,
    NULL,  // dut mode
    NULL,  // le test mode
    NULL,  // energy info
};

pthread_once_t sems_once = PTHREAD_ONCE_INIT;

// Runs once per process through ensure_sems; initialising a semaphore again while a thread waits
// on it would be undefined.
void init_sems(void) {
  sem_init(&bt_scan_state.adapter_sem, 0, 0);
  sem_init(&bt_scan_state.discovery_sem, 0, 0);
}

void ensure_sems(void) {
  pthread_once(&sems_once, init_sems);
}

void drain(sem_t* sem) {
  while (sem_trywait(sem) == 0) {
  }
}

// The lock covers only the read; the caller uses the copy after it is released. NULL means that no
// stack is loaded.
const bt_interface_t* interface(void) {
  pthread_mutex_lock(&bt_scan_state.lock);
  const bt_interface_t* i = bt_scan_state.interface;
  pthread_mutex_unlock(&bt_scan_state.lock);
  return i;
}

bool adapter_enabled(void) {
  pthread_mutex_lock(&bt_scan_state.lock);
  bool on = bt_scan_state.enabled;
  pthread_mutex_unlock(&bt_scan_state.lock);
  return on;
}

// Keeps and logs the status an interface call returned.
int keep_status(int status) {
  // Takes the lock itself, so a caller that already holds it would deadlock.
  pthread_mutex_lock(&bt_scan_state.lock);
  bt_scan_state.last_status = status;
  pthread_mutex_unlock(&bt_scan_state.lock);
  check_return_status(status);
  return status;
}

// An absolute time on the monotonic clock, matching the CLOCK_MONOTONIC waits below; setting the
// phone's clock does not move it.
struct timespec deadline_after(long ms) {
  return monotonic_after_ms(phone_wait_ms(ms));
}

// Waits on `sem` until the adapter is `on` (or off), or the deadline: a
// report of another state ends no wait early. False on time-out.
bool wait_adapter(bool on, long ms) {
  // Computed once, so posts and interrupted waits share one limit instead of each starting it
  // anew.
  struct timespec deadline = deadline_after(ms);
  // The flag decides and a post only prompts another look. Waiting for on, a post from an off
  // report finds the flag still false and the wait goes on for the time left; if the flag already
  // matches, no post is consumed.
  while (adapter_enabled() != on) {
    if (sem_clockwait(&bt_scan_state.adapter_sem, CLOCK_MONOTONIC, &deadline) !=
            0 &&
        errno != EINTR)
      return adapter_enabled() == on;
  }
  return true;
}

// False on time-out.
bool wait_discovery_stopped(long ms) {
  struct timespec deadline = deadline_after(ms);
  for (;;) {
    // A stop reported before this wait begins is not lost: its post is still counted and ends the
    // wait at once.
    if (sem_clockwait(&bt_scan_state.discovery_sem, CLOCK_MONOTONIC,
                      &deadline) == 0)
      return true;
    if (errno != EINTR) return false;
  }
}

// True while a scan runs; the callbacks do nothing outside one.
bool scan_active_locked(const char* fn) {
  // The caller holds the lock, so the answer stays true until it lets go.
  if (bt_scan_state.background) return true;
  LOGD("%s: no scan runs, report ignored\n", fn);
  return false;
}

void format_address(bt_device_t* d) {
  snprintf(d->addr_text, sizeof(d->addr_text), "%02X:%02X:%02X:%02X:%02X:%02X",
           d->addr[0], d->addr[1], d->addr[2], d->addr[3], d->addr[4],
           d->addr[5]);
}

void remove_stack_config(void) {
  // A file that is already absent is the wanted state, so ENOENT is not logged; other failures are
  // logged and the scan goes on.
  for (const char* f : kStackConfigFiles)
    if (phone_unlink(f) != 0 && errno != ENOENT)
      LOGE_FAIL("rm -f %s failed", f);
}

// Steps 1 to 4 of the scan; the clean-up follows whatever happened.
void run_scan(void) {
  if (eng_bt_open() != 0) {
    LOGE("%s: bt open failed\n", "eng_bt_scan_start");
    return;
  }
  // A successful enable only means the request was accepted; the adapter is on once
  // adapter_state_changed has reported it.
  if (!wait_adapter(true, kAdapterWaitMs)) {
    LOGE("%s: adapter did not come on within 3 s\n", "eng_bt_scan_start");
    return;
  }
  usleep((useconds_t)phone_wait_ms(kSettleMs) * 1000);
  eng_bt_start_discovery();
  // The stop follows either the cancel in device_found_cb or the stack ending discovery by itself;
  // both arrive as the same STOPPED report.
  if (!wait_discovery_stopped(kDiscoveryWaitMs))
    LOGE("%s: discovery did not stop within 20 s\n", "eng_bt_scan_start");
}

}  // namespace

bool bt_parse_device(int num_properties, const bt_property_t* properties,
                     bt_device_t* out) {
  // Zeroed first, so a report without a name leaves an empty string and one without an address
  // leaves empty address text.
  memset(out, 0, sizeof(*out));
  bool have_addr = false;
  for (int i = 0; i < num_properties && properties != NULL; i++) {
    const bt_property_t& p = properties[i];
    if (p.val == NULL) continue;
    if (p.type == BT_PROPERTY_BDADDR && p.len >= 6) {
      memcpy(out->addr, p.val, sizeof(out->addr));
      have_addr = true;
    } else if (p.type == BT_PROPERTY_BDNAME) {
      // Clamped to the buffer: a length of -1 becomes 0 and 300 becomes 248, whose NUL then goes
      // into name[248], the last byte.
      int len = p.len < 0 ? 0 : p.len > BT_NAME_MAX ? BT_NAME_MAX : p.len;
      memcpy(out->name, p.val, (size_t)len);
      out->name[len] = '\0';
    }
  }
  if (have_addr) format_address(out);
  return have_addr;
}

const char* bt_status_name(int status) {
  switch (status) {
    case BT_STATUS_FAIL:
      return "BT_STATUS_FAIL";
    case BT_STATUS_NOT_READY:
      return "BT_STATUS_NOT_READY";
    case BT_STATUS_NOMEM:
      return "BT_STATUS_NOMEM";
    case BT_STATUS_BUSY:
      return "BT_STATUS_BUSY";
    case BT_STATUS_DONE:
      return "BT_STATUS_DONE";
    case BT_STATUS_UNSUPPORTED:
      return "BT_STATUS_UNSUPPORTED";
    default:
      return "unknown status code";
  }
}

void check_return_status(int status) {
  if (status == BT_STATUS_SUCCESS)
    LOGD("%s: HAL REQUEST SUCCESS\n", __func__);
  else
    LOGE("%s: HAL REQUEST FAILED status : %d (%s)\n", __func__, status,
         bt_status_name(status));
}

// Failures here are logged but not returned; eng_bt_open judges by the enable that follows.
void eng_bt_init(void) {
  const bt_interface_t* i = interface();
  if (i == NULL) return;
  keep_status(i->init(&sBtCallbacks));
  keep_status(i->set_os_callouts(&callouts));
}

// Failures up to the interface check return before the pointer is stored, so the scan's clean-up
// finds NULL and makes no stack call.
int eng_bt_open(void) {
  const hw_module_t* module = NULL;
  int err = hw_get_module(BT_HARDWARE_MODULE_ID, &module);
  if (err != 0) {
    LOGE("%s: hw_get_module(bluetooth) failed: %d\n", __func__, err);
    return -1;
  }
  hw_device_t* device = NULL;
  err = module->methods->open(module, BT_STACK_MODULE_ID, &device);
  if (err != 0 || device == NULL) {
    LOGE("%s: open(bluetooth) failed: %d\n", __func__, err);
    return -1;
  }
  const bt_interface_t* i =
      ((bluetooth_device_t*)device)->get_bluetooth_interface();
  if (i == NULL) {
    LOGE("%s: no bluetooth interface\n", __func__);
    return -1;
  }
  // Stored before eng_bt_init, which reads it from the state, as does adapter_state_changed once
  // the callbacks are registered.
  pthread_mutex_lock(&bt_scan_state.lock);
  bt_scan_state.interface = i;
  pthread_mutex_unlock(&bt_scan_state.lock);
  eng_bt_init();
  return eng_bt_enable() == BT_STATUS_SUCCESS ? 0 : -1;
}

int eng_bt_enable(void) {
  const bt_interface_t* i = interface();
  if (i == NULL) return BT_STATUS_NOT_READY;
  if (adapter_enabled()) {
    LOGD("%s: adapter is already on\n", __func__);
    return BT_STATUS_SUCCESS;
  }
  int status = keep_status(i->enable(false));
  // Marks the span between the accepted request and the ON report. Without it, a scan that timed
  // out waiting for ON would look switched off and eng_bt_disable would skip the disable call.
  if (status == BT_STATUS_SUCCESS) {
    pthread_mutex_lock(&bt_scan_state.lock);
    bt_scan_state.enable_pending = true;
    pthread_mutex_unlock(&bt_scan_state.lock);
  }
  return status;
}

int eng_bt_disable(void) {
  const bt_interface_t* i = interface();
  pthread_mutex_lock(&bt_scan_state.lock);
  // With `enabled` false but `enable_pending` true this is false, so the disable is still sent.
  // `enabled` itself is cleared later by the off report, which the scan waits for.
  bool off = !bt_scan_state.enabled && !bt_scan_state.enable_pending;
  bt_scan_state.enable_pending = false;
  pthread_mutex_unlock(&bt_scan_state.lock);
  if (i == NULL || off) return BT_STATUS_SUCCESS;
  return keep_status(i->disable());
}

void eng_bt_cleanup(void) {
  const bt_interface_t* i = interface();
  if (i != NULL) i->cleanup();
}

int eng_bt_start_discovery(void) {
  const bt_interface_t* i = interface();
  if (i == NULL || !adapter_enabled()) return BT_STATUS_NOT_READY;
  return keep_status(i->start_discovery());
}

// Also called on the stack's thread by device_found_cb, which must have released the lock first,
// since the helpers here take it.
int eng_bt_cancel_discovery(void) {
  const bt_interface_t* i = interface();
  if (i == NULL || !adapter_enabled()) return BT_STATUS_NOT_READY;
  return keep_status(i->cancel_discovery());
}

void adapter_state_changed(bt_state_t state) {
  ensure_sems();
  pthread_mutex_lock(&bt_scan_state.lock);
  if (!scan_active_locked(__func__)) {
    pthread_mutex_unlock(&bt_scan_state.lock);
    return;
  }
  bt_scan_state.adapter_state = state;
  // Every state other than ON counts as off.
  bt_scan_state.enabled = state == BT_STATE_ON;
  const bt_interface_t* i = bt_scan_state.interface;
  pthread_mutex_unlock(&bt_scan_state.lock);
  LOGD("%s: adapter state %d\n", __func__, (int)state);
  // Requested before the post below, so the scan's thread is not woken by this report until the
  // discoverable mode has been asked for.
  if (state == BT_STATE_ON && i != NULL)
    keep_status(i->set_adapter_property(&scan_enable_property));
  sem_post(&bt_scan_state.adapter_sem);
}

void device_found_cb(int num_properties, bt_property_t* properties) {
  bt_device_t found;
  if (!bt_parse_device(num_properties, properties, &found)) {
    LOGE("%s: a device without an address\n", __func__);
    return;
  }
  pthread_mutex_lock(&bt_scan_state.lock);
  if (!scan_active_locked(__func__)) {
    pthread_mutex_unlock(&bt_scan_state.lock);
    return;
  }
  // Devices are compared by their six address bytes alone; a repeated report is dropped even if it
  // brings a name the first one lacked.
  bool known = false;
  for (int i = 0; i < bt_scan_state.count && !known; i++)
    known = memcmp(bt_scan_state.devices[i].addr, found.addr, 6) == 0;
  // With ten devices stored a new one is not kept, but it still counts as new and ends the
  // discovery.
  if (!known && bt_scan_state.count < BT_MAX_DEVICES)
    bt_scan_state.devices[bt_scan_state.count++] = found;
  pthread_mutex_unlock(&bt_scan_state.lock);
  if (known) return;
  LOGD("%s: found %s %s\n", __func__, found.addr_text, found.name);
  // The first new device is enough: the scan ends here.
  eng_bt_cancel_discovery();
}

void discovery_state_changed_cb(bt_discovery_state_t state) {
  ensure_sems();
  pthread_mutex_lock(&bt_scan_state.lock);
  bool active = scan_active_locked(__func__);
  pthread_mutex_unlock(&bt_scan_state.lock);
  // A late report posts nothing, so it leaves no count that could end the next scan's wait early.
  if (!active) return;
  if (state == BT_DISCOVERY_STOPPED) {
    LOGD("%s: discovery stopped\n", __func__);
    sem_post(&bt_scan_state.discovery_sem);
  } else {
    LOGD("%s: discovery state %d\n", __func__, (int)state);
  }
}

// Touches no shared state, so it needs neither the lock nor a running scan.
void thread_event_cb(bt_cb_thread_evt event) {
  LOGD("%s: stack thread %s\n", __func__,
       event == ASSOCIATE_JVM ? "started" : "ended");
}

void eng_bt_scan_start(void) {
  ensure_sems();
  pthread_mutex_lock(&bt_scan_state.lock);
  // Tested and set within one hold of the lock, so two callers cannot both start a scan.
  if (bt_scan_state.background) {
    pthread_mutex_unlock(&bt_scan_state.lock);
    LOGE("%s: a scan runs already\n", __func__);
    return;
  }
  bt_scan_state.count = 0;
  memset(bt_scan_state.devices, 0, sizeof(bt_scan_state.devices));
  // Set before the stack is opened, because the callbacks ignore reports while it is false and the
  // ON report would be lost.
  bt_scan_state.background = true;
  pthread_mutex_unlock(&bt_scan_state.lock);
  remove_stack_config();
  // Posts left from an earlier scan are removed before this one can produce its own; a leftover
  // stop would end the discovery wait immediately.
  drain(&bt_scan_state.adapter_sem);
  drain(&bt_scan_state.discovery_sem);

  run_scan();

  flush_wcn_log();
  // Reached after failures too. If the adapter never came on, the flag is already false and the
  // wait below returns at once.
  eng_bt_disable();
  if (!wait_adapter(false, kAdapterWaitMs))
    LOGE("%s: adapter did not go off within 3 s\n", __func__);
  eng_bt_cleanup();
  // `background` stays true until here so that the off report is still accepted. The device list
  // is kept for the callers that judge it.
  pthread_mutex_lock(&bt_scan_state.lock);
  bt_scan_state.interface = NULL;
  bt_scan_state.enabled = false;  // no stale ON may outlive the interface
  bt_scan_state.enable_pending = false;
  bt_scan_state.background = false;
  pthread_mutex_unlock(&bt_scan_state.lock);
}

void eng_bt_get_discovery_result(int count) {
  pthread_mutex_lock(&bt_scan_state.lock);
  // A `count` above the list's length is cut to it; zero or less logs nothing.
  for (int i = 0; i < count && i < bt_scan_state.count; i++)
    LOGD("%s: device %d: %s %s\n", __func__, i,
         bt_scan_state.devices[i].addr_text, bt_scan_state.devices[i].name);
  pthread_mutex_unlock(&bt_scan_state.lock);
}

int bt_device_count(void) {
  pthread_mutex_lock(&bt_scan_state.lock);
  int n = bt_scan_state.count;
  pthread_mutex_unlock(&bt_scan_state.lock);
  return n;
}

void bt_clear_devices(void) {
  pthread_mutex_lock(&bt_scan_state.lock);
  bt_scan_state.count = 0;
  memset(bt_scan_state.devices, 0, sizeof(bt_scan_state.devices));
  pthread_mutex_unlock(&bt_scan_state.lock);
}

// Only a snapshot: a scan may start right after it, which is why eng_bt_scan_start checks again
// for itself.
bool bt_scan_running(void) {
  pthread_mutex_lock(&bt_scan_state.lock);
  bool running = bt_scan_state.background;
  pthread_mutex_unlock(&bt_scan_state.lock);
  return running;
}

// Forgets the interface without disabling or cleaning up the stack, so it belongs where no scan is
// running. The semaphores are drained, not created anew.
void bt_scan_reset(void) {
  ensure_sems();
  pthread_mutex_lock(&bt_scan_state.lock);
  bt_scan_state.interface = NULL;
  bt_scan_state.last_status = 0;
  bt_scan_state.count = 0;
  memset(bt_scan_state.devices, 0, sizeof(bt_scan_state.devices));
  bt_scan_state.enabled = false;
  bt_scan_state.enable_pending = false;
  bt_scan_state.background = false;
  bt_scan_state.adapter_state = 0;
  pthread_mutex_unlock(&bt_scan_state.lock);
  drain(&bt_scan_state.adapter_sem);
  drain(&bt_scan_state.discovery_sem);
}
