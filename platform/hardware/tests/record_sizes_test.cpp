// The module records' layouts: one pointer-sized slot per member, which on
// the phone's 32-bit ARM gives the sizes its modules expect.
#include <gtest/gtest.h>
#include <hardware/bluetooth.h>
#include <hardware/gps.h>
#include <hardware/lights.h>
#include <hardware/vibrator.h>

#if defined(__arm__)
// Checked at compile time on 32-bit ARM only: 14 slots of 4 bytes make 56.
static_assert(sizeof(bt_callbacks_t) == 56, "bt_callbacks_t on the phone");
static_assert(sizeof(bt_os_callouts_t) == 16, "bt_os_callouts_t on the phone");
static_assert(sizeof(GpsCallbacks) == 48, "GpsCallbacks on the phone");
static_assert(sizeof(light_device_t) == 20, "light_device_t on the phone");
static_assert(sizeof(vibrator_device_t) == 24,
              "vibrator_device_t on the phone");
#endif

namespace {

// States the sizes in pointers rather than bytes, so the layouts are checked on a 64-bit host too,
// where 14 slots take 112 bytes.
TEST(HalRecordSizes, EveryCallbackSlotIsOnePointer) {
  EXPECT_EQ(sizeof(bt_callbacks_t), 14 * sizeof(void*));
  EXPECT_EQ(sizeof(bt_os_callouts_t), 4 * sizeof(void*));
  EXPECT_EQ(sizeof(GpsCallbacks), 12 * sizeof(void*));
  // This record is counted in ints, so its size does not grow with the pointer width.
  EXPECT_EQ(sizeof(light_state_t), 5 * sizeof(int));
  EXPECT_EQ(sizeof(light_device_t), sizeof(hw_device_t) + sizeof(void*));
  EXPECT_EQ(sizeof(vibrator_device_t), sizeof(hw_device_t) + 2 * sizeof(void*));
  // sizeof does not evaluate its operand, so the array's length is taken without an object.
  EXPECT_EQ(sizeof(GnssSvStatus::gnss_sv_list) / sizeof(GnssSvInfo),
            (size_t)GNSS_MAX_SVS);
}

}  // namespace
