// The pretests of the radio cases judge alike: a pass when the last scan
// (or satellite report) found anything, stored as the case's verdict.
#pragma once

#include <stdint.h>

#include "common/common_log.h"
#include "result_store.h"

// 1 when `found` > 0, else 2; logged under `fn` and stored for case `id`.
inline int radio_pretest(const char* fn, uint8_t id, int found) {
  int verdict = found > 0 ? 1 : 2;
  LOGD("%s: %d found, verdict %d\n", fn, found, verdict);
  save_result(id, (uint8_t)verdict);
  return verdict;
}
