// Waiting for "Modem Alive" from the modem control daemon.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "scratch_root.h"
#include "socket_peer.h"
#include "startup.h"

namespace {

// Upper bound for the waits that end in a result; a working run ends long before it, so it only
// sets how soon a hang is reported.
const auto kWatchdog = std::chrono::seconds(10);

struct ScanCase {
  const char* name;
  // The byte counts are passed along with the data, so a piece may hold a NUL: the second row
  // gives its length of 16 explicitly, because a plain literal would end after "xx".
  std::vector<std::string> pieces;
  int found_at;  // index of the piece after which the text is complete, -1
                 // never
};

const ScanCase kScanCases[] = {
    {"one_piece", {"Modem Alive"}, 0},
    {"inside_other_bytes", {std::string("xx\0Modem Alive\r\n", 16)}, 0},
    {"split_in_two", {"....Modem ", "Alive"}, 1},
    {"split_in_three", {"Mo", "dem Al", "ive"}, 2},
    {"split_after_a_full_read", {std::string(127, 'z') + "Modem Ali", "ve"}, 1},
    {"never", {"Modem", " Dead", "Alive"}, -1},
};

TEST(ModemAliveScan, FindsTheTextAcrossPieces) {
  for (const ScanCase& c : kScanCases) {
    // One scan object lives through all pieces of a case, since a match may begin in one piece and
    // end in a later one; a new one per case keeps a half match from leaking into the next row.
    modem_alive_scan scan;
    modem_alive_scan_init(&scan);
    int found = -1;
    for (size_t i = 0; i < c.pieces.size() && found < 0; i++)
      if (modem_alive_scan_feed(&scan, c.pieces[i].data(), c.pieces[i].size()))
        found = (int)i;
    EXPECT_EQ(found, c.found_at) << c.name;
  }
}

// Runs the wait on its own thread; the watchdog cancels it.
class ModemControlWait : public ::testing::Test {
 protected:
  // Returns what modem_control_wait returned, or -2 when the watchdog had to end it, a value the
  // tests never expect.
  int wait_for_modem() {
    auto done = std::async(std::launch::async,
                           [this] { return modem_control_wait(&cancel_); });
    if (done.wait_for(kWatchdog) != std::future_status::ready) {
      // The flag goes up before the peer stops, so a read woken by the stop finds it set and does
      // not simply reconnect. Both must happen before leaving, because the future of std::async
      // blocks in its destructor until the thread ends.
      cancel_ = 1;
      peer_.stop();  // wakes a read that waits for the peer
      done.wait();
      ADD_FAILURE() << "the wait did not end";
      return -2;
    }
    return done.get();
  }

  ScratchRoot root_;
  SocketPeer peer_;
  std::atomic<int> cancel_{0};
};

TEST_F(ModemControlWait, AliveInOneRead) {
  peer_.add_session({{"Modem Alive"}, false});
  std::string why;
  ASSERT_TRUE(peer_.start("control_modem", &why)) << why;
  EXPECT_EQ(wait_for_modem(), 0);
  EXPECT_EQ(peer_.connections(), 1);
}

TEST_F(ModemControlWait, AliveSplitOverTwoWrites) {
  // Without the pause the two writes could arrive in a single read and the split would go
  // untested.
  peer_.set_pause_ms(100);
  peer_.add_session({{"Modem Al", "ive"}, false});
  std::string why;
  ASSERT_TRUE(peer_.start("control_modem", &why)) << why;
  EXPECT_EQ(wait_for_modem(), 0);
}

TEST_F(ModemControlWait, PeerClosingMakesItReconnect) {
  peer_.add_session({{"Modem Booting"}, true});
  peer_.add_session({{}, true});
  // Only the third session completes the text, so the wait has to survive two closed connections,
  // one of them without data, which gives the count of 3 below.
  peer_.add_session({{"Modem Alive"}, false});
  std::string why;
  ASSERT_TRUE(peer_.start("control_modem", &why)) << why;
  EXPECT_EQ(wait_for_modem(), 0);
  EXPECT_EQ(peer_.connections(), 3);
}

TEST_F(ModemControlWait, KeepsTryingUntilThePeerAppears) {
  // Started directly and not through wait_for_modem, because the peer has to appear while the wait
  // is already running.
  auto done = std::async(std::launch::async,
                         [this] { return modem_control_wait(&cancel_); });
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds(100)),
            std::future_status::timeout);
  peer_.add_session({{"Modem Alive"}, false});
  std::string why;
  ASSERT_TRUE(peer_.start("control_modem", &why)) << why;
  if (done.wait_for(kWatchdog) != std::future_status::ready) {
    cancel_ = 1;
    peer_.stop();
    ADD_FAILURE() << "the wait did not end";
  }
  // If the watchdog cancelled the wait, -1 is the right answer and the failure is already
  // recorded; otherwise 0 is required.
  EXPECT_EQ(done.get(), cancel_ ? -1 : 0);
}

TEST_F(ModemControlWait, CancelEndsAWaitWithoutPeer) {
  // Set before the wait starts, with no peer at all, so the flag is the only thing that can end
  // the retries.
  cancel_ = 1;
  EXPECT_EQ(wait_for_modem(), -1);
}

}  // namespace
