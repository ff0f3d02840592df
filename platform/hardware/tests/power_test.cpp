/*
 * Checks that taking and releasing a wake lock write the name to separate nodes, which must exist
 * beforehand, and return the byte count or a negative errno.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <hardware_legacy/power.h>

#include "scratch_root.h"

namespace {

TEST(PowerTest, WakeLockNamesGoToTheExistingPowerNodes) {
  ScratchRoot root;
  EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, "a"), -ENOENT);
  root.write("/sys/power/wake_lock", "");
  root.write("/sys/power/wake_unlock", "");

  EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, "longer_name"), 11);
  // Opening truncates the node, so no tail of the longer name follows "gps".
  EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, "gps"), 3);
  EXPECT_EQ(root.read("/sys/power/wake_lock"), "gps");
  EXPECT_EQ(release_wake_lock("gps"), 3);
  EXPECT_EQ(root.read("/sys/power/wake_unlock"), "gps");

  EXPECT_EQ(acquire_wake_lock(FULL_WAKE_LOCK, "x"), -EINVAL);
  EXPECT_EQ(release_wake_lock(nullptr), -EINVAL);
  EXPECT_EQ(root.read("/sys/power/wake_lock"), "gps");
}

}  // namespace
