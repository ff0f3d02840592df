// The Bluetooth stack's device-found reports through command 15's callback:
// properties of any type, length and contents (bt_fuzz_properties.h),
// delivered twice to an empty list and then to a full one. A listed name
// without its terminator, a second record for one address or more records
// than the list holds is a finding.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "bt_fuzz_properties.h"
#include "bt_inquiry.h"
#include "fuzz_support.h"

namespace {

void check_list(void) {
  pthread_mutex_lock(&bt_inq.lock);
  if (bt_inq.count < 0 || bt_inq.count > BT_INQ_MAX_DEVICES) __builtin_trap();
  for (int i = 0; i < bt_inq.count; i++) {
    const bt_inq_device& d = bt_inq.devices[i];
    if (memchr(d.name, '\0', sizeof d.name) == nullptr) __builtin_trap();
    if (memchr(d.addr_text, '\0', sizeof d.addr_text) == nullptr)
      __builtin_trap();
    for (int j = 0; j < i; j++)
      if (memcmp(bt_inq.devices[j].addr, d.addr, 6) == 0) __builtin_trap();
  }
  pthread_mutex_unlock(&bt_inq.lock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_quiet_logs();
  bt_fuzz_report report;
  bt_fuzz_properties(data, size, &report);
  bt_inq_reset();
  for (int i = 0; i < 2; i++) {
    btDeviceFoundCallback((int)report.props.size(), report.props.data());
    check_list();
  }
  // A full list of other devices: the report changes nothing.
  pthread_mutex_lock(&bt_inq.lock);
  memset(bt_inq.devices, 0, sizeof bt_inq.devices);
  for (int i = 0; i < BT_INQ_MAX_DEVICES; i++) bt_inq.devices[i].addr[0] = i;
  bt_inq.count = BT_INQ_MAX_DEVICES;
  pthread_mutex_unlock(&bt_inq.lock);
  btDeviceFoundCallback((int)report.props.size(), report.props.data());
  check_list();
  return 0;
}
