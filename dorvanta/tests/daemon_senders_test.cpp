// Messages to the connectivity and modem-log daemons' sockets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daemon_senders.h"
#include "scratch_root.h"
#include "socket_peer.h"

namespace {

// Upper limit in milliseconds for each wait on a peer; a message that arrives earlier ends the
// wait at once.
const int kWatchdogMs = 5000;

class DaemonSenders : public ::testing::Test {
 protected:
  ScratchRoot root_;
};

TEST_F(DaemonSenders, MessageArrivesWithItsTerminatingZero) {
  SocketPeer wcnd;
  std::string why;
  ASSERT_TRUE(wcnd.start("wcnd", &why)) << why;
  char msg[] = "wcn poweron";
  EXPECT_EQ(wcn_send_at(msg), 0);
  ASSERT_TRUE(wcnd.wait_received(1, kWatchdogMs));
  // The text has 11 characters, so a length of 12 makes the terminating zero part of the
  // comparison.
  EXPECT_EQ(wcnd.received()[0], std::string("wcn poweron", 12));
}

TEST_F(DaemonSenders, NoPeerFailsAfterItsTries) {
  char msg[] = "wcn poweron";
  // No SocketPeer is started in this test, so both senders have to give up and report -1.
  EXPECT_EQ(wcn_send_at(msg), -1);
  EXPECT_EQ(brelmodem_send(msg), -1);
}

TEST_F(DaemonSenders, FlushSendsThreeMessagesInOrder) {
  SocketPeer wcnd, brelmodem;
  std::string why;
  ASSERT_TRUE(wcnd.start("wcnd", &why)) << why;
  ASSERT_TRUE(brelmodem.start("brelmodem", &why)) << why;
  flush_wcn_log();
  ASSERT_TRUE(wcnd.wait_received(2, kWatchdogMs));
  ASSERT_TRUE(brelmodem.wait_received(1, kWatchdogMs));
  // Order is checked within this socket only; nothing compares it with the brelmodem message. The
  // lengths 12, 19 and 18 each count one terminating zero.
  EXPECT_EQ(wcnd.received(),
            (std::vector<std::string>{std::string("wcn poweron", 12),
                                      std::string("wcn at+flushwcnlog", 19)}));
  EXPECT_EQ(brelmodem.received(),
            std::vector<std::string>{std::string("SAVE_LAST_LOG WCN", 18)});
}

}  // namespace
