// The Bluetooth stack's callbacks of command 15 and the device list they
// fill. A device is listed once (by its address), at most
// BT_INQ_MAX_DEVICES of them; its over-the-air name is cut to its field.
#include "bt_inquiry.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "common/test_deadline.h"
#include "platform/wait_time.h"

#define BRIM_LOG_TAG BRIM_TAG_TEST
#include "brim_log.h"

namespace {

pthread_once_t cond_once = PTHREAD_ONCE_INIT;

// The clock must match the one behind monotonic_after_ms, since the timed wait compares its
// deadline with the condition's own clock.
void make_monotonic_cond(void) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&bt_inq.state_changed, &attr);
  pthread_condattr_destroy(&attr);
}

// The state's condition variable waits on the monotonic clock.
void lock_state(void) {
  // Whoever locks first sets up the condition, so it is ready before any wait or broadcast. Code
  // that touches only the device list takes the mutex directly.
  pthread_once(&cond_once, make_monotonic_cond);
  pthread_mutex_lock(&bt_inq.lock);
}

void format_address(bt_inq_device* d) {
  snprintf(d->addr_text, sizeof d->addr_text, "%02x:%02x:%02x:%02x:%02x:%02x",
           d->addr[0], d->addr[1], d->addr[2], d->addr[3], d->addr[4],
           d->addr[5]);
}

// Appends `found` unless the list holds its address or is full; under lock.
void list_device_locked(const bt_inq_device& found) {
  const uint8_t* a = found.addr;
  // A repeat is dropped whole: the entry keeps the name and RSSI of the first sighting.
  for (int i = 0; i < bt_inq.count; i++) {
    if (memcmp(bt_inq.devices[i].addr, a, 6) == 0) {
      BLOGD_AS("btDeviceFoundCallback",
               "BT inquiry device was OLD:%d:%d:%d:%d:%d:%d", a[0], a[1], a[2],
               a[3], a[4], a[5]);
      return;
    }
  }
  // The index is in range because btDeviceFoundCallback checked for room under the same hold of
  // the lock.
  bt_inq.devices[bt_inq.count++] = found;
  BLOGD_AS("btDeviceFoundCallback",
           "BT inquiry device was NEW:%d:%d:%d:%d:%d:%d, RSSI=%d", a[0], a[1],
           a[2], a[3], a[4], a[5], (int)found.rssi);
  BLOGD_AS("btDeviceFoundCallback", "BT totally found (%d) device(s).",
           bt_inq.count);
}

}  // namespace

bt_inquiry_state bt_inq = {};

// The entries are matched by position, so their order must follow bt_callbacks_t. The leading size
// tells the stack how large the struct is, and nullptr marks events that are not handled.
bt_callbacks_t bt_inq_callbacks = {
    sizeof(bt_callbacks_t),
    btAdapterStateChangedCallback,
    nullptr,
    nullptr,
    btDeviceFoundCallback,
    btDiscoveryStateChangedCallback,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

void btAdapterStateChangedCallback(bt_state_t state) {
  if (state != BT_STATE_OFF && state != BT_STATE_ON) {
    BLOGE("err State Changed: %d", (int)state);
    return;
  }
  BLOGD("BT Adapter State Changed: %d", (int)state);
  // Storing and broadcasting under the lock keeps a waiter from missing the change between its
  // test of the state and its wait.
  lock_state();
  bt_inq.adapter_state.store((int)state);
  pthread_cond_broadcast(&bt_inq.state_changed);
  pthread_mutex_unlock(&bt_inq.lock);
}

void btDiscoveryStateChangedCallback(bt_discovery_state_t state) {
  // The inquiry status is stored without the lock or a broadcast, as bt_inq_wait_state looks only
  // at the adapter state.
  if (state == BT_DISCOVERY_STARTED) {
    bt_inq.inq_status.store(BT_STATUS_INQUIRING);
    BLOGD("BT Discovery State Changed: BT_DISCOVERY_STARTED");
  } else if (state == BT_DISCOVERY_STOPPED) {
    bt_inq.inq_status.store(BT_STATUS_INQUIRE_END);
    BLOGD("BT Discovery State Changed: BT_DISCOVERY_STOPPED");
  }
}

void btDeviceFoundCallback(int num_properties, bt_property_t* properties) {
  BLOGD("BT found device, got her (%d)  properties", num_properties);
  pthread_mutex_lock(&bt_inq.lock);
  // Checked before the properties are parsed, so once the list is full even a repeat is reported
  // this way.
  if (bt_inq.count >= BT_INQ_MAX_DEVICES) {
    BLOGE("BT inquiry device list was full!");
    pthread_mutex_unlock(&bt_inq.lock);
    return;
  }
  // Zeroed, so a device that sends no name or RSSI is listed with an empty name and 0.
  bt_inq_device found = {};
  bool have_addr = false;
  for (int i = 0; i < num_properties && properties != nullptr; i++) {
    const bt_property_t& p = properties[i];
    if (p.val == nullptr || p.len <= 0) continue;
    if (p.type == BT_PROPERTY_REMOTE_RSSI) {
      // The value is one signed byte: 0xC4 is -60.
      found.rssi = *(const int8_t*)p.val;
      BLOGD("bt rssi_value = %d", (int)found.rssi);
    } else if (p.type == BT_PROPERTY_BDADDR && p.len >= 6) {
      memcpy(found.addr, p.val, sizeof found.addr);
      have_addr = true;
    } else if (p.type == BT_PROPERTY_BDNAME) {
      // The name comes over the air: cut to the field, always terminated.
      size_t len = (size_t)p.len < sizeof found.name - 1
                       ? (size_t)p.len
                       : sizeof found.name - 1;
      // The field was zeroed and its last byte is never written, so the terminator is already
      // there.
      memcpy(found.name, p.val, len);
    }
  }
  // The address is what tells devices apart, so one without it is not listed.
  if (have_addr) {
    format_address(&found);
    list_device_locked(found);
  } else {
    BLOGE("BT found device without an address");
  }
  pthread_mutex_unlock(&bt_inq.lock);
}

bool bt_inq_wait_state(int state, int tries, long ms) {
  lock_state();
  // Each try gets a fresh deadline, so 3 tries of 1000 ms wait up to 3 s if phone_wait_ms leaves
  // the time as it is. A state already reached returns at once.
  for (int i = 0; i < tries && bt_inq.adapter_state.load() != state; i++) {
    struct timespec due = monotonic_after_ms(phone_wait_ms(ms));
    // The deadline is absolute, so a wake-up for another state or for no reason goes back to
    // waiting without extending the try.
    while (bt_inq.adapter_state.load() != state &&
           pthread_cond_timedwait(&bt_inq.state_changed, &bt_inq.lock, &due) ==
               0) {
    }
  }
  // Read again under the lock, so a change that arrives just as the last try times out still
  // counts.
  bool reached = bt_inq.adapter_state.load() == state;
  pthread_mutex_unlock(&bt_inq.lock);
  return reached;
}

void bt_inq_clear_devices(void) {
  pthread_mutex_lock(&bt_inq.lock);
  memset(bt_inq.devices, 0, sizeof bt_inq.devices);
  bt_inq.count = 0;
  pthread_mutex_unlock(&bt_inq.lock);
}

void bt_inq_reset(void) {
  bt_inq.interface = nullptr;
  bt_inq.device = nullptr;
  // No broadcast follows, so a thread in bt_inq_wait_state sees this 0 only at its next wake-up.
  bt_inq.adapter_state.store(0);
  bt_inq.inq_status.store(BT_STATUS_INQUIRE_IDLE);
  // Takes the lock itself, so it is called without holding it.
  bt_inq_clear_devices();
}
