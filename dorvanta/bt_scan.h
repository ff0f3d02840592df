// The Bluetooth scan of case 21 "蓝牙": the stack loaded, switched on and
// made discoverable, one discovery until the first new device, the stack
// switched off and forgotten. The test runs it, and so do the automatic
// series at their start (in the background), whose pretest then judges
// from its device list.
#pragma once

#include <hardware/bluetooth.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>

#define BT_MAX_DEVICES 10
#define BT_NAME_MAX 248  // name bytes kept, then a NUL

struct bt_device_t {
  uint8_t addr[6];
  char addr_text[40];  // "%02X:%02X:%02X:%02X:%02X:%02X"
  char name[BT_NAME_MAX + 1];
};

// The scan's state. The stack's callbacks run on its own thread: the list,
// the flags and the interface are shared with it under `lock`; callbacks
// that arrive while no scan runs (late reports) change nothing.
struct bt_scan_state_t {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  const bt_interface_t* interface = nullptr;  // guarded by lock; NULL
                                              // between scans
  int last_status = 0;                        // guarded by lock
  bt_device_t devices[BT_MAX_DEVICES] = {};   // guarded by lock
  int count = 0;                              // guarded by lock
  bool enabled = false;         // guarded by lock: the adapter is on
  bool enable_pending = false;  // guarded by lock: enable succeeded, the
                                // adapter may still be coming on
  bool background = false;      // guarded by lock: a scan runs
  int adapter_state = 0;        // guarded by lock: the last report
  sem_t adapter_sem;    // posted on each adapter state report; lives as long
  sem_t discovery_sem;  // as the program (a late post never meets a dead one)
};

extern bt_scan_state_t bt_scan_state;

// The adapter property the scan sets once the adapter is on:
// {BT_PROPERTY_ADAPTER_SCAN_MODE, 1, &scan_enable}, scan_enable 2
// (connectable and discoverable).
extern int scan_enable;
extern bt_property_t scan_enable_property;

// The whole scan; the device list holds what it found.
void eng_bt_scan_start(void);

// Load the module, init with the callbacks and OS callouts, enable: 0 when
// enable succeeded, else -1.
int eng_bt_open(void);
void eng_bt_init(void);
// One interface call each, returning its status: enable does nothing while
// the adapter is on, disable nothing while it is off (neither on nor asked
// to come on), discovery nothing while it is off.
int eng_bt_enable(void);
int eng_bt_disable(void);
void eng_bt_cleanup(void);
int eng_bt_start_discovery(void);
int eng_bt_cancel_discovery(void);

// Logs a stack status: "HAL REQUEST SUCCESS", or "HAL REQUEST FAILED" with
// the status and its name.
void check_return_status(int status);
// The name of a status 0..6, "unknown status code" for others.
const char* bt_status_name(int status);

// Logs the first `count` devices of the list.
void eng_bt_get_discovery_result(int count);
// Shows the list from row 4 (at most five devices) and the verdict text:
// 0 when it holds a device, else -1.
int eng_bt_display(void);

// The number of devices in the list (under the lock).
int bt_device_count(void);
// Empties the device list.
void bt_clear_devices(void);
// True while a scan runs.
bool bt_scan_running(void);

// The device a found report describes: the address from the property of
// type 2 (six bytes at least), the name from type 1 (at most 248 bytes).
// False when the report holds no usable address.
bool bt_parse_device(int num_properties, const bt_property_t* properties,
                     bt_device_t* out);

// The stack's callbacks.
void adapter_state_changed(bt_state_t state);
void device_found_cb(int num_properties, bt_property_t* properties);
void discovery_state_changed_cb(bt_discovery_state_t state);
void thread_event_cb(bt_cb_thread_evt event);

// Back to the program's start (tests): no interface, empty list, flags
// clear, semaphores at 0.
void bt_scan_reset(void);
