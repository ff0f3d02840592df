// The fingerprint test with the fake factory library: the order of the
// module calls, the finger wait and the module's shutdown.
#include <gtest/gtest.h>

#include "fingerprint_phone.h"

namespace {

class GoodLibraryTest : public FingerprintTest {
 protected:
  void SetUp() override {
    FingerprintTest::SetUp();
    install(FAKE_FACTORYLIB);
    // Opening the path that the test itself loads gives the same mapping, so script() and calls()
    // act on the very instance the test uses. The library must already be installed at this point.
    lib = dlopen(phone_path(FINGERPRINT_LIBRARY), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    script = (fake_factorylib_script_fn)dlsym(lib, "fake_factorylib_script");
    calls = (fake_factorylib_calls_fn)dlsym(lib, "fake_factorylib_calls");
    ASSERT_NE(script, nullptr);
    ASSERT_NE(calls, nullptr);
  }
  void* lib = nullptr;
  fake_factorylib_script_fn script = nullptr;
  fake_factorylib_calls_fn calls = nullptr;
};

TEST_F(GoodLibraryTest, OtherKeysDoNotStartTheModule) {
  script(0, 0, 0, 0, 0, 0, 0);
  auto run = start(test_fingersor_start);
  EXPECT_TRUE(await_key_wait());
  for (int key : {KEY_CODE_VOLUMEDOWN, KEY_CODE_VOLUMEUP, KEY_CODE_POWER,
                  KEY_VIR_FAIL, KEY_VIR_PASS, KEY_CODE_BACK}) {
    key_queue_push(key);
    // Waiting for the next key wait proves that the key was consumed before the init count is
    // read; otherwise a late start could go unnoticed.
    EXPECT_TRUE(await_key_wait()) << key;
    EXPECT_EQ(calls(FAKE_FP_INIT), 0) << key;
  }
  key_queue_push(KEY_VIR_NEXT_PAGE);
  EXPECT_EQ(finish(run), 1);
  EXPECT_EQ(phone_verdict(41), 1);
}

TEST_F(GoodLibraryTest, FailingStepsAndTheShutdown) {
  struct step_case {
    const char* what;
    int init, spi, interrupt, deadpixel, detect;
    int verdict;
    int exits;
    int detects;
  };
  // Only a successful init is paired with an exit call: a failed init gives 0 exits, a failure in
  // a later step still gives 1. Detection fails on -2, yet a positive 5 passes.
  const step_case cases[] = {
      {"all good", 0, 0, 0, 0, 0, 1, 1, 1},
      {"init fails", -1, 0, 0, 0, 0, 2, 0, 0},
      {"spi fails", 0, -1, 0, 0, 0, 2, 1, 0},
      {"interrupt fails", 0, 0, -1, 0, 0, 2, 1, 0},
      {"deadpixel fails", 0, 0, 0, -1, 0, 2, 1, 0},
      {"detect fails", 0, 0, 0, 0, -2, 2, 1, 1},
      {"other results than -1 pass a step", 3, -5, 7, 1, 5, 1, 1, 1},
  };
  for (const step_case& c : cases) {
    // Clears the previous case's verdict, so the one run_started() compares comes from this run.
    result_store_reset();
    script(c.init, c.spi, c.interrupt, c.deadpixel, 0, c.detect, 0);
    EXPECT_EQ(run_started(), c.verdict) << c.what;
    // Expecting 1 in every round relies on script() restarting the call counts as well.
    EXPECT_EQ(calls(FAKE_FP_INIT), 1) << c.what;
    EXPECT_EQ(calls(FAKE_FP_DETECT), c.detects) << c.what;
    EXPECT_EQ(calls(FAKE_FP_EXIT), c.exits) << c.what;
  }
}

TEST_F(GoodLibraryTest, TheFingerIsAwaitedForAHundredTries) {
  struct detect_case {
    int misses;
    int verdict;
    int detects;
  };
  // With 5 misses the sixth call finds the finger; with 99 the hundredth still does. With 100 all
  // tries are used up, the verdict is 2 and no 101st call follows.
  const detect_case cases[] = {{5, 1, 6}, {99, 1, 100}, {100, 2, 100}};
  for (const detect_case& c : cases) {
    result_store_reset();
    script(0, 0, 0, 0, c.misses, 0, -1);  // a failing exit is only logged
    EXPECT_EQ(run_started(), c.verdict) << c.misses;
    EXPECT_EQ(calls(FAKE_FP_DETECT), c.detects) << c.misses;
    EXPECT_EQ(calls(FAKE_FP_EXIT), 1) << c.misses;
  }
}

}  // namespace
