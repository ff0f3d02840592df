// The Bluetooth module "bluetooth": its device "bluetooth" hands out the
// stack's interface. Declared here is what the test programs use of it: the
// interface's operations, the callbacks the stack calls on its own thread,
// the properties it reports and the OS callouts it asks the program for.
// Records carry their own `size`, which callers fill with sizeof.
#pragma once

#include <hardware/hardware.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BT_HARDWARE_MODULE_ID "bluetooth"
#define BT_STACK_MODULE_ID "bluetooth"

typedef enum {
  BT_STATUS_SUCCESS = 0,
  BT_STATUS_FAIL = 1,
  BT_STATUS_NOT_READY = 2,
  BT_STATUS_NOMEM = 3,
  BT_STATUS_BUSY = 4,
  BT_STATUS_DONE = 5,
  BT_STATUS_UNSUPPORTED = 6,
} bt_status_t;

typedef enum { BT_STATE_OFF = 0, BT_STATE_ON = 1 } bt_state_t;

typedef enum {
  BT_DISCOVERY_STOPPED = 0,
  BT_DISCOVERY_STARTED = 1,
} bt_discovery_state_t;

// Reported on the stack's callback thread when it starts and ends.
typedef enum { ASSOCIATE_JVM = 0, DISASSOCIATE_JVM = 1 } bt_cb_thread_evt;

typedef enum {
  BT_PROPERTY_BDNAME = 1,             // name bytes, not terminated
  BT_PROPERTY_BDADDR = 2,             // 6 address bytes
  BT_PROPERTY_ADAPTER_SCAN_MODE = 7,  // int, a bt_scan_mode_t
  BT_PROPERTY_REMOTE_RSSI = 11,       // int8_t
  // A stack reports types the program does not read too; this bound makes
  // every one of them (0 and up) a value of the type.
  BT_PROPERTY_TYPE_BOUND = 0x7fffffff,
} bt_property_type_t;

typedef enum {
  BT_SCAN_MODE_NONE = 0,
  BT_SCAN_MODE_CONNECTABLE = 1,
  BT_SCAN_MODE_CONNECTABLE_DISCOVERABLE = 2,
} bt_scan_mode_t;

typedef struct {
  bt_property_type_t type;
  int len;  // bytes at val
  void* val;
} bt_property_t;

typedef void (*adapter_state_changed_callback)(bt_state_t state);
typedef void (*device_found_callback)(int num_properties,
                                      bt_property_t* properties);
typedef void (*discovery_state_changed_callback)(bt_discovery_state_t state);
typedef void (*callback_thread_event)(bt_cb_thread_evt evt);
// Slots of the callback record the test programs leave empty.
typedef void (*bt_unused_callback)(void);

typedef struct {
  size_t size;  // sizeof(bt_callbacks_t)
  adapter_state_changed_callback adapter_state_changed_cb;
  bt_unused_callback adapter_properties_cb;
  bt_unused_callback remote_device_properties_cb;
  device_found_callback device_found_cb;
  discovery_state_changed_callback discovery_state_changed_cb;
  bt_unused_callback pin_request_cb;
  bt_unused_callback ssp_request_cb;
  bt_unused_callback bond_state_changed_cb;
  bt_unused_callback acl_state_changed_cb;
  callback_thread_event thread_evt_cb;
  bt_unused_callback dut_mode_recv_cb;
  bt_unused_callback le_test_mode_cb;
  bt_unused_callback energy_info_cb;
} bt_callbacks_t;

typedef void (*alarm_cb)(void* data);
// Calls cb(data) once, about delay_millis from now; true when armed.
typedef bool (*set_wake_alarm_callout)(uint64_t delay_millis, bool should_wake,
                                       alarm_cb cb, void* data);
// 0 on success.
typedef int (*acquire_wake_lock_callout)(const char* lock_name);
typedef int (*release_wake_lock_callout)(const char* lock_name);

typedef struct {
  size_t size;  // sizeof(bt_os_callouts_t)
  set_wake_alarm_callout set_wake_alarm;
  acquire_wake_lock_callout acquire_wake_lock;
  release_wake_lock_callout release_wake_lock;
} bt_os_callouts_t;

// The stack's operations; all but cleanup return a bt_status_t.
typedef struct {
  size_t size;  // sizeof(bt_interface_t)
  int (*init)(bt_callbacks_t* callbacks);
  int (*enable)(bool guest_mode);
  int (*disable)(void);
  void (*cleanup)(void);
  int (*set_adapter_property)(const bt_property_t* property);
  int (*start_discovery)(void);
  int (*cancel_discovery)(void);
  int (*set_os_callouts)(bt_os_callouts_t* callouts);
} bt_interface_t;

typedef struct {
  hw_module_t common;
} bluetooth_module_t;

typedef struct {
  hw_device_t common;
  const bt_interface_t* (*get_bluetooth_interface)(void);
} bluetooth_device_t;

#ifdef __cplusplus
}
#endif
