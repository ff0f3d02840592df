// Host stand-ins for the secure world's kernel device controls and the
// hardware-key client. Two implementations share this header, chosen at link
// time: trusty_devices (files under $PHONE_ROOT/dev, see README.md) and
// trusty_devices_memory (in-memory, see devices_memory.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace tdev {

// Kernel devices reached through control().
constexpr uint32_t IO_DEVICE_EFUSE = 4;
constexpr uint32_t IO_DEVICE_RPMB_KEY = 9;

// eFuse requests.
constexpr uint32_t EFUSE_WRITE_KCE = 1;  // arg: KCE_LENGTH bytes
constexpr uint32_t EFUSE_WRITE_ROTPK =
    2;  // arg: two zero bytes; the value comes from the chip
constexpr uint32_t EFUSE_READ_ROTPK0 = 3;  // arg: ROTPK_LENGTH bytes, filled
constexpr uint32_t EFUSE_READ_LCS = 4;     // arg: uint32_t, filled
// RPMB-key request: arg uint32_t, 6 on entry; 0 on return while the RPMB
// authentication key has not been programmed, non-zero once it has.
constexpr uint32_t RPMB_KEY_STATE = 1;

constexpr size_t KCE_LENGTH = 16;
constexpr size_t ROTPK_LENGTH = 32;

// Life-cycle states.
constexpr uint32_t CHIP_MANUFACTURE_LCS = 0;
constexpr uint32_t SECURE_LCS = 5;

// One device control. Returns 0 on success or a negative error: -8 for an
// unknown device or request, -2 when the device's backing state is missing,
// -1 for a refused one-time write, or the failure a test switched on.
int control(uint32_t device, uint32_t request, void* arg);

}  // namespace tdev

namespace hwkey {

// Opens a session with the hardware-key service: a session > 0 or a
// negative error.
long open(void);

// Reads key slot `slot` into `buf`: *size holds the room on entry and the
// key's length on return. 0, or a negative error (-2 unknown slot, -9 key
// longer than the room).
long get_keyslot_data(long session, const char* slot, uint8_t* buf,
                      uint32_t* size);

void close(long session);

}  // namespace hwkey
