// A Bluetooth stack's device-found report: properties of any type, length
// and contents. Input: records of {type byte, length byte (as a signed
// value), that many value bytes (fewer at the end)}, the first byte being
// one that makes a NULL value.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "bt_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t null_marker = data[0];
  std::vector<bt_property_t> props;
  std::vector<std::vector<uint8_t>> values;
  values.reserve(size);
  for (size_t i = 1; i + 1 < size;) {
    bt_property_t p;
    p.type = (bt_property_type_t)data[i];
    p.len = (int8_t)data[i + 1];
    i += 2;
    size_t have = p.len > 0 ? (size_t)p.len : 0;
    if (have > size - i) have = size - i;
    values.emplace_back(data + i, data + i + have);
    i += have;
    // The value buffer holds what the length claims, as a stack's would.
    values.back().resize(p.len > 0 ? (size_t)p.len : 0);
    p.val = p.type == null_marker ? nullptr : values.back().data();
    props.push_back(p);
  }
  bt_device_t out;
  bt_parse_device((int)props.size(), props.data(), &out);
  return 0;
}
