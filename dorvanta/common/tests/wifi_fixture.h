// A simulated phone for the Wi-Fi supplicant control: the configuration
// template and the Wi-Fi folders laid out, waits scaled down, a fake
// supplicant on "/data/system/wpa_supplicant/sta" when a test starts it, and
// init played by the property stand-in (or a test's hook).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/wifi_hw.h"
#include "common/wifi_supplicant_state.h"
#include "fake_supplicant.h"
#include "platform/command_runner.h"
#include "platform/property_hooks.h"
#include "platform/wait_time.h"
#include "scratch_root.h"

#define WIFI_TEMPLATE "/vendor/etc/wifi/wpa_supplicant.conf"
#define WIFI_CONFIG "/data/misc/wifi/wpa_supplicant.conf"
#define WIFI_P2P_CONFIG "/data/misc/wifi/p2p_supplicant.conf"
#define WIFI_ENTROPY "/data/misc/wifi/entropy.bin"
#define WIFI_SOCKET "/data/system/wpa_supplicant/sta"

// The Wi-Fi part of a phone root, for any fixture that owns the root.
class WifiPhone {
 public:
  explicit WifiPhone(const ScratchRoot& root) : root_(root) {
    root_.write(WIFI_TEMPLATE, template_text());
    root_.mkdirs("/data/misc/wifi");
    root_.mkdirs("/data/system/wpa_supplicant");
    phone_property_set_service_hook(nullptr);
    phone_command_set_handler(nullptr);
    wifi_supplicant_reset();
  }
  ~WifiPhone() {
    wifi_supplicant_reset();
    fake_.stop();
    phone_property_set_service_hook(nullptr);
    phone_command_set_handler(nullptr);
  }
  WifiPhone(const WifiPhone&) = delete;
  WifiPhone& operator=(const WifiPhone&) = delete;

  // Starts the fake supplicant on the control socket.
  void start_fake() {
    std::string why;
    ASSERT_TRUE(fake_.start(root_.host(WIFI_SOCKET), &why)) << why;
  }
  FakeSupplicant& fake() { return fake_; }

  // A template longer than one copy chunk, with every byte value.
  static std::string template_text() {
    std::string t = "ctrl_interface=/data/misc/wifi/sockets\nupdate_config=1\n";
    for (int i = 0; i < 5000; i++) t.push_back((char)(i * 7));
    return t;
  }

 private:
  const ScratchRoot& root_;
  FakeSupplicant fake_;
};

class WifiTest : public ::testing::Test {
 protected:
  void SetUp() override { phone_time_set_scale(0.001); }
  void TearDown() override { phone_time_set_scale(0); }

  void start_fake() { phone_.start_fake(); }
  static std::string template_text() { return WifiPhone::template_text(); }

  mode_t mode_of(const char* phone_file) const {
    struct stat st;
    if (stat(root_.host(phone_file).c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }
  bool exists(const char* phone_file) const {
    struct stat st;
    return lstat(root_.host(phone_file).c_str(), &st) == 0;
  }

  ScratchRoot root_;
  WifiPhone phone_{root_};
  FakeSupplicant& fake_ = phone_.fake();
};
