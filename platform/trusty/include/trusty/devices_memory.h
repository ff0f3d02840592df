// The in-memory device stand-ins (library trusty_devices_memory) for unit
// tests: the whole state is one struct a test sets and inspects.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "trusty/devices.h"

struct tdev_memory_state {
  uint32_t lcs = tdev::CHIP_MANUFACTURE_LCS;
  int efuse_fail[5] = {0, 0, 0, 0,
                       0};  // by request number; non-zero is returned
  bool kce_written = false;
  uint8_t kce[tdev::KCE_LENGTH] = {};
  bool rotpk_written = false;
  uint8_t rotpk[tdev::ROTPK_LENGTH] = {};
  uint8_t rotpk_source[tdev::ROTPK_LENGTH] = {};
  std::vector<std::string>
      efuse_journal;  // "write kce", "write rotpk arg=0000"

  int rpmb_fail = 0;
  uint32_t rpmb_key_programmed = 0;
  std::vector<uint32_t> rpmb_in_values;

  long hwkey_open_result = 1;  // a session, or a negative error
  long hwkey_read_result = 0;  // non-zero fails the read with it
  std::vector<uint8_t>
      rpmb_slot;  // the "com.android.trusty.storage_auth.rpmb" key
  int hwkey_opens = 0;
  int hwkey_closes = 0;
};

// The state every call reads and changes.
tdev_memory_state* tdev_memory();
// Back to the defaults above.
void tdev_memory_reset();
