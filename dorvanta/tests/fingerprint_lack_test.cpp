// The fingerprint test without its library, then with a library that lacks
// a module call. A loaded library stays loaded, so both run in this order
// in a process of their own.
#include <gtest/gtest.h>

#include "fingerprint_phone.h"

namespace {

TEST_F(FingerprintTest, AMissingLibraryOrSymbolFails) {
  std::filesystem::remove(phone.root.host(FINGERPRINT_LIBRARY));
  EXPECT_EQ(run_started(), 2) << "no library";

  install(FAKE_FACTORYLIB_NO_DEADPIXEL);
  void* lib = dlopen(phone_path(FINGERPRINT_LIBRARY), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto calls = (fake_factorylib_calls_fn)dlsym(lib, "fake_factorylib_calls");
  ASSERT_NE(calls, nullptr);
  result_store_reset();
  EXPECT_EQ(run_started(), 2) << "no deadpixel_test";
  EXPECT_EQ(calls(FAKE_FP_INTERRUPT), 1);
  EXPECT_EQ(calls(FAKE_FP_DETECT), 0);
  EXPECT_EQ(calls(FAKE_FP_EXIT), 1) << "the initialised module is shut down";
}

}  // namespace
