/*
 * Drives the Wi-Fi item end to end against a scripted supplicant and checks the verdict, the
 * parsed access points, the commands sent and the cleanup. The fixture starts a fake phone with
 * shortened waits; each test scripts the replies, runs the scan, then compares global scan state,
 * the stored result or the journal. Because that state outlives a call, it is reset around each
 * test, and one test relies on it surviving between two scans.
 */
#include <string.h>

#include <string>
#include <vector>

#include "journal_reader.h"
#include "radio_fixture.h"
#include "test_items.h"
#include "wifi_fixture.h"
#include "wifi_test.h"

namespace {

const char kHeader[] = "bssid / frequency / signal level / flags / ssid\n";
const char kNo5g[] = "Mode[G] Channels: 1 2 3 4 5 6 7 8 9 10 11 12 13\n";
const char kWith5g[] =
    "Mode[G] Channels: 1 2 3 4 5 6\nMode[A] Channels: 36 40 44 48\n";

std::string ap(const char* bssid, int freq, const char* ssid = "net") {
  return std::string(bssid) + "\t" + std::to_string(freq) + "\t-50\t[ESS]\t" +
         ssid + "\n";
}

// The scan state is global, so it is cleared both before a test, against leftovers, and after it,
// so that no other item sees this one's count.
class WifiItem : public RadioItemTest {
 protected:
  void SetUp() override {
    RadioItemTest::SetUp();
    // At this scale the 3000 ms wait after SCAN shrinks to about 30 ms.
    phone_time_set_scale(0.01);
    wifi_test_reset();
    phone_.start_fake();
  }
  void TearDown() override {
    wifi_test_reset();
    RadioItemTest::TearDown();
  }
  FakeSupplicant& fake() { return phone_.fake(); }
  // Sets the two replies the verdict depends on: the channel list decides whether 5 GHz is
  // required, the result list supplies the access points.
  void script(const std::string& capability, const std::string& results) {
    fake().set_reply("IFNAME=wlan0 GET_CAPABILITY channels", capability);
    fake().set_reply("IFNAME=wlan0 SCAN_RESULTS", results);
  }

  WifiPhone phone_{root_};
};

TEST_F(WifiItem, VerdictFollowsTheAccessPointsAndTheChipsBands) {
  std::string twenty = kHeader;
  // All twenty lines carry the same bssid, with frequencies 2412 to 2431. Duplicates are not
  // merged, so the record limit alone brings the count down to 15.
  for (int i = 0; i < 20; i++) twenty += ap("02:00:00:00:00:10", 2412 + i);
  struct Case {
    const char* what;
    const char* capability;
    std::string results;
    int verdict;
    int aps;
  } cases[] = {
      {"header only", kNo5g, kHeader, 2, 0},
      {"an empty reply", kNo5g, "", 2, 0},
      {"two 2.4 GHz, no 5 GHz chip", kNo5g,
       kHeader + ap("02:00:00:00:00:01", 2412) + ap("02:00:00:00:00:02", 2437),
       1, 2},
      {"5 GHz chip, 2.4 GHz only", kWith5g,
       kHeader + ap("02:00:00:00:00:01", 2412), 2, 1},
      {"5 GHz chip, both bands", kWith5g,
       kHeader + ap("02:00:00:00:00:01", 2412) + ap("02:00:00:00:00:02", 5180),
       1, 2},
      {"4000 MHz is 2.4 GHz", kWith5g,
       kHeader + ap("02:00:00:00:00:01", 4000) + ap("02:00:00:00:00:02", 4001),
       1, 2},
      {"4000 MHz alone is no 5 GHz", kWith5g,
       kHeader + ap("02:00:00:00:00:01", 4000), 2, 1},
      {"twenty lines: fifteen kept", kNo5g, twenty, 1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the 5 GHz flag a previous case may have set; without it a later 2.4 GHz case would be
    // held to both bands.
    wifi_test_reset();
    script(c.capability, c.results);
    EXPECT_EQ(test_wifi_start(), c.verdict);
    EXPECT_EQ(stored(22), c.verdict);
    EXPECT_EQ(sAPNum.load(), c.aps);
    // The pretest expectation follows the count, not the verdict: with one 2.4 GHz access point on
    // a 5 GHz chip the test gives 2 but the pretest 1.
    EXPECT_EQ(test_wifi_pretest(), c.aps > 0 ? 1 : 2);
  }
  // Once the chip said 5 GHz, a later scan still needs both bands.
  script(kWith5g, kHeader + ap("02:00:00:00:00:01", 2412) +
                      ap("02:00:00:00:00:02", 5180));
  EXPECT_EQ(test_wifi_start(), 1);
  // No reset comes before this scan. The flag set by the scan above persists although the new
  // channel list has no Mode[A], so a lone 2412 MHz access point gives 2 instead of 1.
  script(kNo5g, kHeader + ap("02:00:00:00:00:01", 2412));
  EXPECT_EQ(test_wifi_start(), 2);
}

TEST_F(WifiItem, FieldsSplitAtEveryTab) {
  // The four lines cover an empty last field, a line ending after the frequency, empty fields
  // between adjacent tabs, and a bssid and ssid longer than their buffers.
  script(kNo5g, std::string(kHeader) + "aa:01\t2412\t-40\t[ESS]\t\n" +
                    "bb:02\t5180\n" + "cc:03\t\t-70\t\tlobby\n" +
                    std::string(80, 'd') + "\t2437\t-1\t[ESS]\t" +
                    std::string(100, 's') + "\n");
  ASSERT_EQ(eng_wifi_scan_start(), 0);
  ASSERT_EQ(sAPNum.load(), 4);
  const wifi_ap_t* a = wifi_test_state.aps;
  EXPECT_STREQ(a[0].bssid, "aa:01");
  EXPECT_EQ(a[0].freq, 2412);
  EXPECT_EQ(a[0].signal, -40);
  EXPECT_STREQ(a[0].ssid, "");  // a hidden network
  EXPECT_EQ(a[1].freq, 5180);
  // The line ended before its signal field, which therefore reads as 0.
  EXPECT_EQ(a[1].signal, 0);
  EXPECT_STREQ(a[1].ssid, "");
  // Two adjacent tabs enclose an empty frequency, read as 0; the signal after it still lands in
  // its own field.
  EXPECT_EQ(a[2].freq, 0);
  EXPECT_EQ(a[2].signal, -70);
  EXPECT_STREQ(a[2].ssid, "lobby");
  // Cut to the buffer less its terminator: 80 characters become 31, and the 100 of the ssid become
  // 63.
  EXPECT_EQ(std::string(a[3].bssid), std::string(31, 'd'));
  EXPECT_EQ(std::string(a[3].ssid), std::string(63, 's'));
  // A successful eng_wifi_scan_start leaves Wi-Fi open; the closing normally done by
  // test_wifi_start falls to this test.
  wifiClose();
}

TEST_F(WifiItem, CommandsReachTheSupplicantInOrderAndWifiAlwaysCloses) {
  // A reply of the whole buffer's size is cut, not overrun.
  std::string full = kHeader;
  while (full.size() < 4096) full += ap("02:00:00:00:00:01", 2412);
  full.resize(4096);
  script(kNo5g, full);
  EXPECT_EQ(test_wifi_start(), 1);
  EXPECT_EQ(fake().commands(),
            (std::vector<std::string>{
                "ATTACH", "IFNAME=wlan0 GET_CAPABILITY channels",
                "IFNAME=wlan0 REMOVE_NETWORK all", "IFNAME=wlan0 SCAN",
                "IFNAME=wlan0 SCAN_RESULTS"}));
  EXPECT_EQ(test_wifi_pretest(), 1);

  // A failed scan fails, leaves no count for the pretest, and closes.
  fake().set_reply("IFNAME=wlan0 SCAN_RESULTS", "FAIL\n");
  EXPECT_EQ(test_wifi_start(), 2);
  // The earlier scan left a positive count, so a 2 here proves that the failure cleared it.
  EXPECT_EQ(test_wifi_pretest(), 2);
  std::vector<std::string> journal = journal_lines(root_);
  // The module removal as last journal entry shows that Wi-Fi was closed after the failed scan
  // too.
  EXPECT_EQ(journal.back(), "command: rmmod /lib/modules/zelqwl_ng.ko");
}

// Fails just the commands starting with "insmod "; 1 << 8 is the wait status of a process that
// exited with code 1.
int insmod_fails(const char* cmd, char*, size_t) {
  return strncmp(cmd, "insmod ", 7) == 0 ? 1 << 8 : -2;
}

TEST_F(WifiItem, DriverThatDoesNotLoadFailsWithoutACommand) {
  phone_command_set_handler(insmod_fails);
  EXPECT_EQ(test_wifi_start(), 2);
  EXPECT_EQ(stored(22), 2);
  // Even ATTACH is absent: the scan is not entered once opening has failed.
  EXPECT_TRUE(fake().commands().empty());
  EXPECT_EQ(journal_lines(root_).back(),
            "command: rmmod /lib/modules/zelqwl_ng.ko");
}

}  // namespace
