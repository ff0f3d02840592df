// A Bluetooth stack's device-found report made from fuzz input: records of
// {type byte, length byte (as a signed value), that many value bytes (fewer
// at the end)}, the first byte being the type whose values are NULL. Each
// value buffer holds what its length claims, as a stack's would.
#pragma once

#include <hardware/bluetooth.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

struct bt_fuzz_report {
  std::vector<bt_property_t> props;
  std::vector<std::vector<uint8_t>> values;
};

inline void bt_fuzz_properties(const uint8_t* data, size_t size,
                               bt_fuzz_report* out) {
  out->props.clear();
  out->values.clear();
  if (size == 0) return;
  uint8_t null_marker = data[0];
  out->values.reserve(size);
  for (size_t i = 1; i + 1 < size;) {
    bt_property_t p;
    p.type = (bt_property_type_t)data[i];
    p.len = (int8_t)data[i + 1];
    i += 2;
    size_t have = p.len > 0 ? (size_t)p.len : 0;
    if (have > size - i) have = size - i;
    out->values.emplace_back(data + i, data + i + have);
    i += have;
    out->values.back().resize(p.len > 0 ? (size_t)p.len : 0);
    p.val = p.type == null_marker ? nullptr : out->values.back().data();
    out->props.push_back(p);
  }
}
