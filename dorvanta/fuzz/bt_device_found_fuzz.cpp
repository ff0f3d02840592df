// A Bluetooth stack's device-found report: properties of any type, length
// and contents (bt_fuzz_properties.h), through the factory scan's parser.
#include <stddef.h>
#include <stdint.h>

#include "bt_fuzz_properties.h"
#include "bt_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bt_fuzz_report report;
  bt_fuzz_properties(data, size, &report);
  bt_device_t out;
  bt_parse_device((int)report.props.size(), report.props.data(), &out);
  return 0;
}
