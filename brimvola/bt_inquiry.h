// Bluetooth for command 15: the stack's interface from the "bluetooth"
// module, the adapter state, the inquiry status and the list of devices the
// inquiry found. The stack's callbacks run on its own thread: the state and
// the status are atomic, the list is under `lock`.
#pragma once

#include <hardware/bluetooth.h>
#include <pthread.h>
#include <stdint.h>

#include <atomic>

#define BT_INQ_MAX_DEVICES 12
#define BT_INQ_NAME_SIZE 20

// Inquiry status.
#define BT_STATUS_INQUIRE_IDLE (-4)
#define BT_STATUS_INQUIRING (-1)
#define BT_STATUS_INQUIRE_END (-2)

struct bt_inq_device {
  uint8_t addr[6];
  char addr_text[18];           // "%02x:%02x:%02x:%02x:%02x:%02x"
  char name[BT_INQ_NAME_SIZE];  // zero-filled after the name
  int32_t rssi;
};

struct bt_inquiry_state {
  const bt_interface_t* interface = nullptr;  // the main thread's
  bluetooth_device_t* device = nullptr;       // the main thread's
  std::atomic<int> adapter_state{0};          // 0 off, 1 on
  std::atomic<int> inq_status{BT_STATUS_INQUIRE_IDLE};
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t state_changed;  // monotonic clock (made at first use)
  bt_inq_device devices[BT_INQ_MAX_DEVICES] = {};  // guarded by lock
  int count = 0;                                   // guarded by lock
};

extern bt_inquiry_state bt_inq;

// The callback record handed to init: size, the adapter-state, device-found
// and discovery-state slots.
extern bt_callbacks_t bt_inq_callbacks;

void btAdapterStateChangedCallback(bt_state_t state);
void btDeviceFoundCallback(int num_properties, bt_property_t* properties);
void btDiscoveryStateChangedCallback(bt_discovery_state_t state);

// Waits up to `tries` times `ms` (scaled) for the adapter state to become
// `state`; true when it did.
bool bt_inq_wait_state(int state, int tries, long ms);

// Empties the device list.
void bt_inq_clear_devices(void);

// Back to the start: no interface, the state off, the status idle, the
// list empty (tests).
void bt_inq_reset(void);
