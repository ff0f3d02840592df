// A phone root with the fake modem on the AT channels, for the modem tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_modem.h"
#include "modem_state.h"
#include "platform/wait_time.h"
#include "scratch_root.h"

// Every channel of both families, phones 0 to 3.
inline std::vector<std::string> all_modem_channels() {
  std::vector<std::string> paths;
  for (const char* stem : {"/dev/stty_lte", "/dev/stty_w"})
    for (int n = 1; n <= 11; n++)
      if (n % 3 != 0) paths.push_back(stem + std::to_string(n));
  return paths;
}

class ModemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    modem_state_reset();
    root_ = std::make_unique<ScratchRoot>();
    root_->mkdirs("/dev");
    std::string why;
    ASSERT_TRUE(modem_.start(all_modem_channels(), &why)) << why;
  }
  void TearDown() override {
    modem_.stop();
    phone_time_set_scale(0);
    modem_state_reset();
  }

  // The commands received, as "channel command" texts.
  std::vector<std::string> received() {
    std::vector<std::string> out;
    for (const FakeModemCommand& c : modem_.journal())
      out.push_back(c.channel + " " + c.command);
    return out;
  }

  std::unique_ptr<ScratchRoot> root_;
  FakeModem modem_;
};
