/*
 * Checks the connection to the Wi-Fi supplicant against a fake one: connecting, sending commands,
 * timing out, closing, and loading the driver around it. The tests share the global
 * wifi_supplicant_state, whose connections and exit sockets are set by a connect and must be back
 * at null and -1 after a failure or a close. A connect succeeds only with the service property at
 * "running" and the fake listening, so both come first. For open and close, the journal shows the
 * order of driver commands and service requests.
 */
#include <cutils/properties.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "journal_reader.h"
#include "wifi_fixture.h"

namespace {

class WifiConnection : public WifiTest {
 protected:
  void SetUp() override {
    WifiTest::SetUp();
    property_set("init.svc.wpa_supplicant", "running");
  }
  // A closed socket is -1, not 0, because 0 is a valid descriptor.
  bool all_closed() const {
    const wifi_supplicant_state_t& s = wifi_supplicant_state;
    return s.ctrl_conn == nullptr && s.monitor_conn == nullptr &&
           s.exit_sockets[0] == -1 && s.exit_sockets[1] == -1;
  }
};

// The buffer starts full of 'X', so the terminator checked below must have been written by
// wifi_command, and the length it returns must leave room for it.
std::string command(const char* cmd, int* rc, size_t size = 4096) {
  std::vector<char> reply(size, 'X');
  size_t len = reply.size();
  *rc = wifi_command(cmd, reply.data(), &len);
  EXPECT_LT(len, size);
  EXPECT_EQ(reply[len], '\0');
  return std::string(reply.data(), len);
}

TEST_F(WifiConnection, ConnectsOnTheControlFolderAndAttachesTheMonitor) {
  start_fake();
  ASSERT_EQ(wifi_connect_to_supplicant(), 0);
  EXPECT_STREQ(wifi_supplicant_state.ctrl_path, WIFI_SOCKET);
  EXPECT_NE(wifi_supplicant_state.ctrl_conn, nullptr);
  EXPECT_NE(wifi_supplicant_state.monitor_conn, nullptr);
  EXPECT_GE(wifi_supplicant_state.exit_sockets[0], 0);
  // The one command the fake has seen is the monitor's ATTACH, so connecting sends nothing else.
  EXPECT_EQ(fake_.commands(), std::vector<std::string>{"ATTACH"});

  int rc;
  EXPECT_EQ(command("PING", &rc), "PONG");
  EXPECT_EQ(rc, 0);
  // A FAIL reply makes the result -1, but its text still reaches the caller.
  fake_.set_reply("IFNAME=wlan0 SCAN", "FAIL-BUSY\n");
  EXPECT_EQ(command("IFNAME=wlan0 SCAN", &rc), "FAIL-BUSY\n");
  EXPECT_EQ(rc, -1);
  // A reply that fills the whole buffer is cut one byte short of it.
  fake_.set_reply("BIG", std::string(4096, 'b'));
  EXPECT_EQ(command("BIG", &rc), std::string(4095, 'b'));
  EXPECT_EQ(rc, 0);
  // A buffer of one byte has room for the terminator only, so the length comes back as 0.
  EXPECT_EQ(command("BIG", &rc, 1), "");

  wifi_close_sockets();
  EXPECT_TRUE(all_closed());
  EXPECT_EQ(command("PING", &rc), "");
  EXPECT_EQ(rc, -1);
}

TEST_F(WifiConnection, FailuresLeaveNothingOpen) {
  struct Case {
    const char* what;
    const char* state;
    bool fake;
    bool refuse_attach;
  } cases[] = {
      {"supplicant not running", "stopped", true, false},
      {"no socket at the path", "running", false, false},
      {"attach refused", "running", true, true},
  };
  // The refused attach comes last because its reply stays set in the fake and would make a later
  // connect fail too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    property_set("init.svc.wpa_supplicant", c.state);
    if (c.fake) start_fake();
    if (c.refuse_attach) fake_.set_reply("ATTACH", "FAIL\n");
    EXPECT_EQ(wifi_connect_on_socket_path(WIFI_SOCKET), -1);
    EXPECT_TRUE(all_closed());
    fake_.stop();
  }
  // Without the control folder the platform's reserved socket is tried.
  ASSERT_EQ(rmdir(root_.host("/data/system/wpa_supplicant").c_str()), 0);
  // The fake is stopped, so this connect fails as well, but the path it chose stays in the state.
  // The leading '@' marks a socket in Linux's abstract namespace, which needs no folder.
  EXPECT_EQ(wifi_connect_to_supplicant(), -1);
  EXPECT_STREQ(wifi_supplicant_state.ctrl_path, "@android:wpa_sta");
  EXPECT_TRUE(all_closed());
}

TEST_F(WifiConnection, TimedOutCommandPostsOneTOnTheExitSocket) {
  start_fake();
  ASSERT_EQ(wifi_connect_to_supplicant(), 0);
  fake_.set_silent("IFNAME=wlan0 SCAN_RESULTS");
  int rc;
  command("IFNAME=wlan0 SCAN_RESULTS", &rc);  // the library waits 10 s
  EXPECT_EQ(rc, -2);
  char got[4] = {};
  pollfd p = {wifi_supplicant_state.exit_sockets[1], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  // There is room for four bytes, so a second byte already queued would make the count 2; the poll
  // after it finds nothing left.
  EXPECT_EQ(read(wifi_supplicant_state.exit_sockets[1], got, sizeof(got)), 1);
  EXPECT_EQ(got[0], 'T');
  EXPECT_EQ(poll(&p, 1, 0), 0);
}

// The driver module commands as the shell would answer them.
int insmod_exit, rmmod_exit;

// Answers in the form of a wait status, with the exit code in the second byte: exit 1 becomes 256.
int module_commands(const char* cmd, char*, size_t) {
  if (strncmp(cmd, "insmod ", 7) == 0) return insmod_exit << 8;
  if (strncmp(cmd, "rmmod ", 6) == 0) return rmmod_exit << 8;
  return -2;
}

TEST_F(WifiConnection, OpenAndCloseLoadTheDriverAroundTheSupplicant) {
  property_set("init.svc.wpa_supplicant", "stopped");
  start_fake();
  phone_command_set_handler(module_commands);
  // When the driver does not load, open gives up before it asks for the service, so the journal
  // holds the insmod alone.
  insmod_exit = 1;
  EXPECT_EQ(wifiOpen(), -1);
  EXPECT_EQ(
      journal_lines(root_),
      std::vector<std::string>{"command: insmod /lib/modules/zelqwl_ng.ko"});

  insmod_exit = 0;
  ASSERT_EQ(wifiOpen(), 0);
  EXPECT_NE(wifi_supplicant_state.ctrl_conn, nullptr);
  // The supplicant is stopped and the sockets are closed before rmmod runs, so they stay closed
  // though its failure makes the result -1.
  rmmod_exit = 1;
  EXPECT_EQ(wifiClose(), -1);
  EXPECT_TRUE(all_closed());
  EXPECT_EQ(
      journal_lines(root_),
      (std::vector<std::string>{"command: insmod /lib/modules/zelqwl_ng.ko",
                                "command: insmod /lib/modules/zelqwl_ng.ko",
                                "service: ctl.start wpa_supplicant",
                                "service: ctl.stop wpa_supplicant",
                                "command: rmmod /lib/modules/zelqwl_ng.ko"}));
  rmmod_exit = 0;
  EXPECT_EQ(wifiClose(), 0);  // stopped already; the driver goes again
}

}  // namespace
