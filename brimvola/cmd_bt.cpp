// Command 15: Bluetooth on and off, an inquiry the daemon polls, and the
// first device found with its signal strength.
#include <string.h>

#include <hardware/hardware.h>

#include "bt_control.h"
#include "common/bt_callouts.h"
#include "handlers.h"

// Switches the Bluetooth stack on and off and lets the daemon poll for nearby devices. btOpen
// loads the stack, registers the callbacks and waits for the adapter state to change; the other
// calls then work on the shared bt_inq record, which the callbacks fill from the stack's thread.
// An inquiry advances one step per poll: the idle status starts a search, later polls look for a
// first device, and an ended search with no device returns to idle. Replies are built from copies
// of the list, taken under its lock.
#define BRIM_LOG_TAG BRIM_TAG_TEST
#include "brim_log.h"

namespace {

enum {
  BT_SUB_OPEN = 1,
  BT_SUB_INQUIRE = 2,
  BT_SUB_FIRST = 3,
  BT_SUB_CLOSE = 4,
  BT_SUB_FIRST_RSSI = 5
};
// With kStateWaitMs this allows up to 3 x 1000 ms, before scaling, for the adapter to change
// state.
const int kStateWaits = 3;
const long kStateWaitMs = 1000;

// BT_STATUS_DONE means the request was already fulfilled, as when init runs on a stack that is
// already initialised, so it counts as success.
bool status_ok(int status) {
  return status == BT_STATUS_SUCCESS || status == BT_STATUS_DONE;
}

// Goes from the hardware module to the device and from there to the stack's interface. Both
// pointers are stored in bt_inq for the later calls.
int load_interface(void) {
  BLOGD_AS("btOpen", "Loading HAL lib + extensions");
  const hw_module_t* module = nullptr;
  hw_device_t* device = nullptr;
  int err = hw_get_module(BT_HARDWARE_MODULE_ID, &module);
  if (err == 0) {
    err = module->methods->open(module, BT_STACK_MODULE_ID, &device);
    if (err == 0) {
      bt_inq.device = (bluetooth_device_t*)device;
      bt_inq.interface = bt_inq.device->get_bluetooth_interface();
    }
  }
  // The hardware calls report failure as a negative errno, while strerror takes a positive one.
  BLOGD_AS("btOpen", "HAL library loaded (%s)", strerror(err < 0 ? -err : err));
  if (err < 0 || bt_inq.interface == nullptr) {
    BLOGE_AS("btOpen", "BT load lib Fail");
    return -1;
  }
  return 0;
}

// The reversed address of the first listed device, then (with_rssi) its
// strength as a little-endian 32-bit number: the reply's length, or -1.
int first_device(unsigned char* rsp, bool with_rssi) {
  bt_inq_device d;
  if (btGetInquireResult(&d, 1) <= 0) return -1;
  // The address goes out last byte first: 11:22:33:44:55:66 becomes 66 55 44 33 22 11.
  for (int i = 0; i < 6; i++) rsp[i] = d.addr[5 - i];
  if (!with_rssi) return 6;
  // The unsigned copy makes the shifts well defined for negative strengths: -60 is 0xffffffc4 and
  // goes out as c4 ff ff ff.
  uint32_t rssi = (uint32_t)d.rssi;
  for (int i = 0; i < 4; i++) rsp[6 + i] = (unsigned char)(rssi >> (8 * i));
  return 10;
}

int inquire_step(void) {
  bt_inq_device list[BT_INQ_MAX_DEVICES];
  btGetInquireResult(list, BT_INQ_MAX_DEVICES);  // read once, as a refresh
  int status = btGetInquireStatus();
  // The poll that starts the search answers -1, as nothing can have been found yet; the daemon has
  // to poll again.
  if (status == BT_STATUS_INQUIRE_IDLE) {
    BLOGD("BT IRQ:Begin to Search!");
    btAsyncInquire();
    return -1;
  }
  if (status != BT_STATUS_INQUIRING && status != BT_STATUS_INQUIRE_END)
    return -1;
  if (btGetInquireResult(list, BT_INQ_MAX_DEVICES) >= 1) return 0;
  if (status == BT_STATUS_INQUIRE_END) {
    BLOGD("BT_STATUS_INQUIRE_END with no device found!");
    // Going back to idle makes the next poll start a new search. When devices were found the
    // status stays as it is, because btGetInquireResult refuses to give out the list while idle.
    btSetInquireStatus(BT_STATUS_INQUIRE_IDLE);
  } else {
    BLOGD("BT_STATUS_INQUIRING with no device found now!");
  }
  return -1;
}

}  // namespace

int btOpen(void) {
  if (bt_inq.adapter_state.load() != 0) {
    if (bt_inq.interface == nullptr || bt_inq.device == nullptr) {
      BLOGE("sBtInterface=%s,sBtDevice=%s",
            bt_inq.interface ? "Not NULL" : "NULL",
            bt_inq.device ? "Not NULL" : "NULL");
      return -1;
    }
  } else if (load_interface() != 0) {
    return -1;
  }
  BLOGD("INIT BT ");
  // The callbacks must be registered before enable, since the wait below depends on the stack
  // reporting its new state through them.
  int ret = bt_inq.interface->init(&bt_inq_callbacks);
  BLOGD("BT init: %d", ret);
  if (!status_ok(ret)) return -1;
  ret = bt_inq.interface->set_os_callouts(&callouts);
  if (!status_ok(ret)) return -1;
  ret = bt_inq.interface->enable(false);
  if (ret == BT_STATUS_SUCCESS) {
    BLOGD("HAL REQUEST SUCCESS");
  } else {
    BLOGE("HAL REQUEST FAILED ");
    BLOGE("BT enable Fail(%d)!", ret);
  }
  bool on = bt_inq_wait_state(1, kStateWaits, kStateWaitMs);
  bt_inq_clear_devices();
  bt_inq.adapter_state.store(1);
  // Idle is what inquire_step needs to see for the first poll to start a search.
  bt_inq.inq_status.store(BT_STATUS_INQUIRE_IDLE);
  return on ? 0 : -1;
}

int btClose(void) {
  // Set before the stack is stopped, so the list can no longer be read while the adapter goes
  // down.
  bt_inq.inq_status.store(BT_STATUS_INQUIRE_IDLE);
  if (bt_inq.interface == nullptr) {
    // Never loaded: nothing to switch off.
    BLOGE("sBtInterface=NULL");
    bt_inq.adapter_state.store(0);
    return -1;
  }
  bt_inq.interface->disable();
  if (!bt_inq_wait_state(0, kStateWaits, kStateWaitMs)) {
    BLOGE("BT disable Fail(%d)!", -1);
    // The state is forced to off even though the stack did not confirm it; otherwise testBT would
    // refuse the next open.
    bt_inq.adapter_state.store(0);
    return -1;
  }
  BLOGD("BT disable OK");
  return 0;
}

int btIsOpened(void) {
  if (bt_inq.interface == nullptr) {
    bt_inq.adapter_state.store(0);
    return 0;
  }
  return bt_inq.adapter_state.load();
}

int btAsyncInquire(void) {
  if (bt_inq.interface == nullptr) bt_inq.adapter_state.store(0);
  if (bt_inq.adapter_state.load() != 1) {
    BLOGE("Device is not available");
    return -1;
  }
  // The list is emptied before discovery starts, because callbacks may add devices as soon as it
  // runs.
  bt_inq_clear_devices();
  bt_inq.interface->start_discovery();
  return 0;
}

int btGetInquireStatus(void) {
  return bt_inq.inq_status.load();
}

void btSetInquireStatus(int status) {
  bt_inq.inq_status.store(status);
}

// Returns the number of devices copied, or the negative status when no inquiry has run: idle gives
// -4. Callers therefore test the sign and not for -1.
int btGetInquireResult(bt_inq_device* out, int max) {
  int status = bt_inq.inq_status.load();
  if (status != BT_STATUS_INQUIRING && status != BT_STATUS_INQUIRE_END) {
    BLOGE("BT get INQ result failed! sInqStatus = %d", status);
    return status;
  }
  // The stack's thread may be adding a device, so count and entries are read under one lock. The
  // caller works on its copy afterwards.
  pthread_mutex_lock(&bt_inq.lock);
  int n = bt_inq.count < max ? bt_inq.count : max;
  if (n > 0) memcpy(out, bt_inq.devices, sizeof(*out) * (size_t)n);
  pthread_mutex_unlock(&bt_inq.lock);
  BLOGD("BT found device num = %d", n);
  if (n > 0) {
    const uint8_t* a = out[0].addr;
    BLOGD("BT first found dev = %x:%x:%x:%x:%x:%x", a[0], a[1], a[2], a[3],
          a[4], a[5]);
  }
  return n;
}

int testBT(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  (void)len;
  (void)rsp_size;
  BTRACE_IN();
  BLOGD("BT Test CMD:%d", req[0]);
  int count;
  switch (req[0]) {
    case BT_SUB_OPEN:
      // Opening while the adapter is on is refused with -1, so the stack is not initialised twice
      // from here.
      count = btIsOpened() ? -1 : btOpen();
      break;
    case BT_SUB_INQUIRE:
      count = inquire_step();
      break;
    case BT_SUB_FIRST:
      count = first_device(rsp, false);
      break;
    case BT_SUB_CLOSE:
      count = btClose();
      break;
    case BT_SUB_FIRST_RSSI:
      count = first_device(rsp, true);
      break;
    default:
      count = -1;
      break;
  }
  BLOGD("Return Value:%d", count);
  BTRACE_OUT();
  return count;
}
