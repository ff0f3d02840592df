// In-memory device stand-ins; see trusty/devices_memory.h.
#include "trusty/devices_memory.h"

#include <stdio.h>
#include <string.h>

namespace {
tdev_memory_state g_state;
constexpr char kRpmbSlot[] = "com.android.trusty.storage_auth.rpmb";
}  // namespace

tdev_memory_state* tdev_memory() {
  return &g_state;
}
// Assigns over the same object, so pointers already taken from tdev_memory() stay valid.
void tdev_memory_reset() {
  g_state = tdev_memory_state();
}

namespace tdev {

int control(uint32_t device, uint32_t request, void* arg) {
  tdev_memory_state* s = &g_state;
  if (!arg) return -8;
  if (device == IO_DEVICE_EFUSE) {
    // Must come before the lookup below: efuse_fail has slots 0 to 4 and is indexed by the request
    // number.
    if (request < 1 || request > 4) return -8;
    // A switched-on failure returns before the journal is touched, so it leaves no trace in the
    // state.
    if (s->efuse_fail[request]) return s->efuse_fail[request];
    switch (request) {
      case EFUSE_WRITE_KCE:
        s->efuse_journal.push_back("write kce");
        // The journal entry comes first, so two writes return 0 then -1 yet leave two entries.
        if (s->kce_written) return -1;
        memcpy(s->kce, arg, KCE_LENGTH);
        s->kce_written = true;
        return 0;
      case EFUSE_WRITE_ROTPK: {
        const uint8_t* a = (const uint8_t*)arg;
        char line[32];
        snprintf(line, sizeof(line), "write rotpk arg=%02x%02x", a[0], a[1]);
        s->efuse_journal.push_back(line);
        if (s->rotpk_written) return -1;
        // The stored value is rotpk_source; `arg` only supplies the two journalled bytes.
        memcpy(s->rotpk, s->rotpk_source, ROTPK_LENGTH);
        s->rotpk_written = true;
        return 0;
      }
      case EFUSE_READ_ROTPK0:
        memcpy(arg, s->rotpk, ROTPK_LENGTH);
        return 0;
      case EFUSE_READ_LCS:
        memcpy(arg, &s->lcs, sizeof(uint32_t));
        return 0;
    }
  }
  if (device == IO_DEVICE_RPMB_KEY && request == RPMB_KEY_STATE) {
    // `arg` carries both input and answer, so the input is saved before the answer overwrites it,
    // and recorded even when rpmb_fail ends the request.
    uint32_t in;
    memcpy(&in, arg, sizeof(in));
    s->rpmb_in_values.push_back(in);
    if (s->rpmb_fail) return s->rpmb_fail;
    memcpy(arg, &s->rpmb_key_programmed, sizeof(uint32_t));
    return 0;
  }
  return -8;
}

}  // namespace tdev

namespace hwkey {

long open(void) {
  // Counted even when the result is an error, so a failed open also raises the count.
  g_state.hwkey_opens++;
  return g_state.hwkey_open_result;
}

long get_keyslot_data(long, const char* slot, uint8_t* buf, uint32_t* size) {
  if (!slot || !buf || !size) return -8;
  if (g_state.hwkey_read_result) return g_state.hwkey_read_result;
  if (strcmp(slot, kRpmbSlot) != 0 || g_state.rpmb_slot.empty()) return -2;
  // A 32-byte key with *size at 16 gives -9 and leaves `buf` and *size unchanged.
  if (g_state.rpmb_slot.size() > *size) return -9;
  memcpy(buf, g_state.rpmb_slot.data(), g_state.rpmb_slot.size());
  *size = (uint32_t)g_state.rpmb_slot.size();
  return 0;
}

void close(long) {
  g_state.hwkey_closes++;
}

}  // namespace hwkey
