#include <cutils/properties.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "journal_reader.h"
#include "wifi_fixture.h"

namespace {

using WifiService = WifiTest;

// init as a test plays it: what it reports for a started service.
const char* init_reports;  // "running", "stopped", or NULL for nothing

// Start and stop get the same report, since the action is ignored. With nothing to report, the
// property keeps its earlier value and the caller's wait has to run out.
int play_init(const char* action, const char* service) {
  (void)action;
  if (init_reports != nullptr)
    property_set((std::string("init.svc.") + service).c_str(), init_reports);
  return 0;
}

TEST_F(WifiService, StartWaitsForInitsAnswerToThisRequest) {
  struct Case {
    const char* what;
    const char* earlier_state;  // left from an earlier run
    const char* reports;
    int rc;
  } cases[] = {
      {"init reports running", nullptr, "running", 0},
      {"init reports stopped", nullptr, "stopped", -1},
      {"an old stopped is not this answer", "stopped", "running", 0},
      {"init never answers", nullptr, nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case begins like a new phone: no journal, no property left from the case before, and
    // neither supplicant file. On the first round there is nothing to remove, so the results are
    // ignored.
    for (const char* f :
         {"/host/journal", "/host/properties", "/host/properties.serials",
          WIFI_CONFIG, WIFI_ENTROPY})
      unlink(root_.host(f).c_str());
    if (c.earlier_state != nullptr)
      property_set("init.svc.wpa_supplicant", c.earlier_state);
    init_reports = c.reports;
    phone_property_set_service_hook(play_init);
    EXPECT_EQ(wifi_start_supplicant(0), c.rc);
    EXPECT_EQ(journal_lines(root_),
              std::vector<std::string>{"service: ctl.start wpa_supplicant"});
    // Both files are expected in the failing cases too: they are made whatever init answers.
    EXPECT_EQ(root_.read(WIFI_CONFIG), template_text());
    EXPECT_EQ(root_.read(WIFI_ENTROPY).size(), 21u);
  }
}

TEST_F(WifiService, StartWhileRunningTouchesNothing) {
  property_set("init.svc.wpa_supplicant", "running");
  EXPECT_EQ(wifi_start_supplicant(0), 0);
  // The running state is noticed before the files are looked at, so not even a missing one is
  // created.
  EXPECT_FALSE(exists(WIFI_CONFIG));
  EXPECT_FALSE(exists(WIFI_ENTROPY));
  EXPECT_TRUE(journal_lines(root_).empty());
}

TEST_F(WifiService, StartWithoutAConfigurationStartsNothing) {
  ASSERT_EQ(unlink(root_.host(WIFI_TEMPLATE).c_str()), 0);
  EXPECT_EQ(wifi_start_supplicant(0), -1);
  // The configuration is made before the request, so a failed copy keeps init from being asked.
  EXPECT_TRUE(journal_lines(root_).empty());
}

TEST_F(WifiService, P2pUsesItsOwnNameKeyAndConfiguration) {
  EXPECT_EQ(wifi_start_supplicant(1), 0);  // the stand-in reports running
  EXPECT_EQ(root_.read(WIFI_P2P_CONFIG), template_text());
  // The start leaves the chosen service name and its property key in the shared state.
  EXPECT_STREQ(wifi_supplicant_state.supplicant_name, "p2p_supplicant");
  EXPECT_STREQ(wifi_supplicant_state.supplicant_prop_name,
               "init.svc.p2p_supplicant");
  char v[PROPERTY_VALUE_MAX];
  property_get("init.svc.p2p_supplicant", v, "");
  EXPECT_STREQ(v, "running");
  EXPECT_EQ(wifi_stop_supplicant(1), 0);
  EXPECT_EQ(journal_lines(root_),
            (std::vector<std::string>{"service: ctl.start p2p_supplicant",
                                      "service: ctl.stop p2p_supplicant"}));
}

TEST_F(WifiService, StopWaitsForStopped) {
  property_set("init.svc.wpa_supplicant", "stopped");
  EXPECT_EQ(wifi_stop_supplicant(0), 0);
  EXPECT_TRUE(journal_lines(root_).empty());  // nothing to stop

  property_set("init.svc.wpa_supplicant", "running");
  EXPECT_EQ(wifi_stop_supplicant(0), 0);  // the stand-in reports stopped

  // Set to "running" again because the stop above left it at "stopped", and a stopped service
  // would not be asked to stop.
  property_set("init.svc.wpa_supplicant", "running");
  init_reports = nullptr;
  phone_property_set_service_hook(play_init);
  EXPECT_EQ(wifi_stop_supplicant(0), -1);
  // Two requests for three stops: the first found the service stopped and sent none, and the last
  // sent one though its wait failed.
  EXPECT_EQ(journal_lines(root_).size(), 2u);
}

// A slash, a leading dot, an empty value or too long a name falls back to "sta"; a dot inside the
// name is fine. Linux allows 15 characters and a terminator, so the 16 of "sixteen_chars_ab" are
// one too many.
TEST_F(WifiService, OnlyAnInterfaceNameReachesTheSocketPath) {
  struct Case {
    const char* value;
    const char* iface;
  } cases[] = {
      {"wlan0", "wlan0"},
      {"p2p-wlan0.1", "p2p-wlan0.1"},
      {"", "sta"},
      {"../../tmp/x", "sta"},
      {"a/b", "sta"},
      {".hidden", "sta"},
      {"sixteen_chars_ab", "sta"},
  };
  for (const Case& c : cases) {
    property_set("wifi.interface", c.value);
    wifi_read_interface();
    EXPECT_STREQ(wifi_supplicant_state.primary_iface, c.iface) << c.value;
  }
}

}  // namespace
