// The fingerprint tests' phone: the fake factory library copied to its
// place under the root, and the operator's start key.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "common/key_queue.h"
#include "fake_factorylib.h"
#include "item_phone.h"
#include "platform/phone_root.h"

#define FINGERPRINT_LIBRARY "/vendor/lib/libfactorylib.so"

class FingerprintTest : public ItemTest {
 protected:
  // Puts the built library `built` where the test loads it: a new file
  // renamed into place, never a rewrite of one that may be mapped.
  void install(const char* built) {
    phone.root.mkdirs("/vendor/lib");
    std::string to = phone.root.host(FINGERPRINT_LIBRARY);
    std::filesystem::copy_file(
        built, to + ".new", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(to + ".new", to);
  }
  // Runs the test, starts it with the middle button, and returns its
  // verdict.
  int run_started(void) {
    auto run = start(test_fingersor_start);
    EXPECT_TRUE(await_key_wait());
    key_queue_push(KEY_VIR_NEXT_PAGE);
    int ret = finish(run);
    EXPECT_EQ(phone_verdict(41), ret);
    return ret;
  }
};
