/*
 * Exercises the module lookup through its public calls, both with records registered in memory and
 * with shared objects symlinked into a scratch root. The fixture empties the registered list
 * around each test, because that list belongs to the process and holds pointers to the tests'
 * local records. Objects already loaded survive that reset, so an id loaded by one test is found
 * by later ones even when their root has no such file.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <hardware/hardware.h>
#include <hardware/host_hal.h>
#include <unistd.h>

#include <string>

#include "scratch_root.h"

namespace {

class HwGetModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { host_hal_reset(); }
  void TearDown() override { host_hal_reset(); }

  // Installs a fixture object as "<root>/vendor/lib/hw/<id>.default.so".
  void install(const char* fixture, const std::string& id) {
    root_.mkdirs("/vendor/lib/hw");
    std::string to = root_.host("/vendor/lib/hw/" + id + ".default.so");
    // ASSERT_EQ leaves only this helper on failure; the calling test carries on and then fails at
    // its lookup.
    ASSERT_EQ(symlink(fixture, to.c_str()), 0);
  }

  ScratchRoot root_;
};

hw_module_t make_module(const char* id) {
  hw_module_t m = {};
  m.tag = HARDWARE_MODULE_TAG;
  m.id = id;
  return m;
}

TEST_F(HwGetModuleTest, RegisteredModulesAreFoundByIdUntilForgotten) {
  hw_module_t a = make_module("alpha"), b = make_module("beta");
  ASSERT_EQ(host_hal_register(&a), 0);
  ASSERT_EQ(host_hal_register(&b), 0);
  const hw_module_t* found = nullptr;
  ASSERT_EQ(hw_get_module("beta", &found), 0);
  EXPECT_EQ(found, &b);

  hw_module_t a2 = make_module("alpha");
  // The new record takes over the slot whose id matches, so no second "alpha" remains behind it.
  ASSERT_EQ(host_hal_register(&a2), 0);  // replaces the first "alpha"
  ASSERT_EQ(hw_get_module("alpha", &found), 0);
  EXPECT_EQ(found, &a2);

  host_hal_unregister("alpha");
  // With the record gone the lookup falls through to the loader, which finds no object in this
  // root.
  EXPECT_EQ(hw_get_module("alpha", &found), -ENOENT);
  EXPECT_EQ(hw_get_module("beta", &found), 0);
}

TEST_F(HwGetModuleTest, SharedObjectUnderTheRootIsLoadedOnce) {
  install(HAL_FIXTURE_GOOD, "fixture");
  const hw_module_t* first = nullptr;
  ASSERT_EQ(hw_get_module("fixture", &first), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->id, "fixture");
  EXPECT_NE(first->dso, nullptr);
  hw_device_t* dev = reinterpret_cast<hw_device_t*>(1);
  EXPECT_EQ(first->methods->open(first, "fixture", &dev), 0);

  // Still loaded after its file is gone, and the same record.
  ASSERT_EQ(unlink(root_.host("/vendor/lib/hw/fixture.default.so").c_str()), 0);
  const hw_module_t* again = nullptr;
  ASSERT_EQ(hw_get_module("fixture", &again), 0);
  EXPECT_EQ(again, first);
}

TEST_F(HwGetModuleTest, MissingOrMismatchedModulesAreRefused) {
  install(HAL_FIXTURE_WRONG_ID, "claims");
  const hw_module_t* m = nullptr;
  EXPECT_EQ(hw_get_module("absent", &m), -ENOENT);
  EXPECT_EQ(hw_get_module("claims", &m), -EINVAL);
  // Ids are file names: a path never reaches the loader.
  EXPECT_EQ(hw_get_module("../hw/claims", &m), -ENOENT);
  EXPECT_EQ(hw_get_module("", &m), -ENOENT);
  EXPECT_EQ(hw_get_module(nullptr, &m), -EINVAL);
  // The out pointer is written only on success, so it still holds its initial null after all these
  // refusals.
  EXPECT_EQ(m, nullptr);
}

}  // namespace
