// Start-up, the event loop and the channel handling of the production port,
// in-process over the scripted IPC: the loop runs until the script runs dry
// (wait_any then fails and the entry returns 0).
#include <gtest/gtest.h>
#include <string.h>

#include "manifest_bytes.h"
#include "production_app.h"
#include "production_protocol.h"
#include "production_state.h"
#include "test_support.h"

namespace {

// These ids name the peers in ipc_script calls. They are not IPC handle numbers, which handle_of
// gives.
struct startup {
  int keymaster;  // script ids
  int ifaa;
};

// The peers of a normal start: the keymaster connection, and the IFAA
// application that accepts within the 100 ms window.
startup script_startup() {
  startup s;
  s.keymaster = ipc_script::script_connection(KEYMASTER_SECURE_PORT);
  s.ifaa = ipc_script::script_connection(IFAA_PORT);
  // connect_ifaa keeps the channel only after a ready event, so without this line a start would
  // leave ifaa_handle at 0.
  ipc_script::script_event(s.ifaa, ipc::IPC_HANDLE_POLL_READY);
  return s;
}

// With no payload this gives 8 bytes, the shortest request that handle_request accepts.
bytes request(uint32_t cmd, const bytes& payload = {}) {
  return concat(words({cmd, 0}), payload);
}

class App : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_all();
    tdev_memory()->lcs = 5;
  }
};

// Compares raw bytes, so the order and width of the fields and the byte order are pinned along
// with the values.
TEST(Manifest, HoldsTheUuidAndMemoryConfiguration) {
  EXPECT_EQ(
      memcmp(&production_manifest, kManifestBytes, sizeof(kManifestBytes)), 0);
}

// Each row runs the whole application once for one request. The response word is the command with
// its low bit set, so 48 comes back as 49 while 11 stays 11, and an unknown command gets a status
// instead of a closed channel.
TEST_F(App, ResponsesCarryTheWordStatusAndDataOnlyOnSuccess) {
  struct row {
    const char* what;
    bytes req;
    int lcs_read_result;  // the eFuse state read's result
    bytes rsp;
  } rows[] = {
      {"system close", request(26), 0, words({27, 0})},
      {"odd unknown command", request(11), 0, words({11, -27})},
      {"unknown command", request(48, text_bytes("xyz")), 0, words({49, -27})},
      {"check lumivex", request(46), 0, words({47, 0}, {1})},
      {"check secure", request(32), 0, words({33, 0}, {1})},
      // The handler fills its byte, but a failed state read sends none.
      {"check secure, state unreadable", request(32), -5, words({33, -5})},
      {"failing command", request(10, text_bytes("blob")), 0, words({11, 13})},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    tdev_memory()->lcs = 5;
    // 0 leaves the read working. With -5 the handler returns the error, and handle_request sends
    // it as the status without the byte already placed in the response buffer.
    tdev_memory()->efuse_fail[4] = r.lcs_read_result;
    startup s = script_startup();
    // Delivered once something is sent to the IFAA peer. In the row for command 10 its second
    // word, 1, is the refusal that turns into status 13.
    ipc_script::script_message_after_send(s.ifaa,
                                          words({2, 1}));  // IFAA refuses
    int client = ipc_script::script_client(PRODUCTION_PORT);
    ipc_script::script_message(client, r.req);
    // Waiting for the answer keeps the hang-up out of the request's own event, so the response
    // goes out on a live channel.
    ipc_script::script_hangup_after_send(client);
    EXPECT_EQ(production_main(), 0);
    ASSERT_EQ(ipc_script::sent(client).size(), 1u);
    EXPECT_EQ(ipc_script::sent(client)[0], r.rsp);
  }
}

TEST_F(App, PortIsForTheNormalWorldWithOneBuffer) {
  script_startup();
  EXPECT_EQ(production_main(), 0);
  EXPECT_TRUE(ipc_script::port_exists(PRODUCTION_PORT));
  // Tests for equality, so any further flag, such as one admitting secure clients, would fail here
  // too.
  EXPECT_EQ(ipc_script::port_flags(PRODUCTION_PORT),
            ipc::IPC_PORT_ALLOW_NS_CONNECT);
}

// A malformed request costs its sender the channel but must not disturb the loop, which the second
// client shows by getting its normal answer.
TEST_F(App, ShortRequestClosesTheChannelWithoutAnswer) {
  script_startup();
  int bad = ipc_script::script_client(PRODUCTION_PORT);
  // One byte short of the 8-byte header. The first four bytes could be read as a command, so the
  // empty list of answers shows that the length is checked before dispatch.
  ipc_script::script_message(bad, bytes(7, 0x1a));
  int good = ipc_script::script_client(PRODUCTION_PORT);
  ipc_script::script_message(good, request(26));
  ipc_script::script_hangup_after_send(good);
  EXPECT_EQ(production_main(), 0);
  EXPECT_TRUE(ipc_script::sent(bad).empty());
  EXPECT_TRUE(ipc_script::closed(bad));
  ASSERT_EQ(ipc_script::sent(good).size(), 1u);
  EXPECT_EQ(ipc_script::sent(good)[0], words({27, 0}));
}

// Status 13 is delivered as an ordinary response, so handle_request returns 0 and the channel is
// left open for the next request.
TEST_F(App, AChannelStaysOpenAfterACommandFailure) {
  startup s = script_startup();
  ipc_script::script_message_after_send(s.ifaa, words({2, 1}));
  int client = ipc_script::script_client(PRODUCTION_PORT);
  ipc_script::script_message(client, request(10, text_bytes("blob")));
  // Released by the first answer, so the second request can be served only if the channel outlived
  // the failure.
  ipc_script::script_message_after_send(client, request(46));
  ipc_script::script_hangup_after_send(client);
  EXPECT_EQ(production_main(), 0);
  EXPECT_TRUE(ipc_script::closed(client));
  ASSERT_EQ(ipc_script::sent(client).size(), 2u);
  EXPECT_EQ(ipc_script::sent(client)[0], words({11, 13}));
  EXPECT_EQ(ipc_script::sent(client)[1], words({47, 0}, {1}));
}

TEST_F(App, ClientsThatHangUpAreReleasedAndThePortKeepsAccepting) {
  script_startup();
  // These clients send nothing, so each goes through accept and then the hang-up branch, which
  // must free both its handle and its context.
  for (int i = 0; i < 5; i++)
    ipc_script::script_hangup(ipc_script::script_client(PRODUCTION_PORT));
  int last = ipc_script::script_client(PRODUCTION_PORT);
  ipc_script::script_message(last, request(26));
  ipc_script::script_hangup_after_send(last);
  EXPECT_EQ(production_main(), 0);
  ASSERT_EQ(ipc_script::sent(last).size(), 1u);
  // Only the keymaster connection and the port remain (the loop's end
  // closed the IFAA channel).
  EXPECT_EQ(ipc_script::open_handles(), 2);
}

// The two rows take different ways out of channel_handler. A failed send closes the channel in the
// message branch, which must return at once; a sent answer falls through to the hang-up branch.
// Closing in both would use a freed context.
TEST_F(App, RequestAndHangUpInOneEventCloseOnce) {
  struct row {
    const char* what;
    long send_result;
  } rows[] = {{"answer cannot be sent", ipc::ERR_CHANNEL_CLOSED},
              {"answer sent", 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    script_startup();
    int client = ipc_script::script_client(PRODUCTION_PORT);
    ipc_script::script_message(client, request(26));
    ipc_script::script_hangup(client);
    // A result of 0 in the row means the script's normal send is left in place.
    if (r.send_result) ipc_script::script_send_result(client, r.send_result);
    EXPECT_EQ(production_main(), 0);
    EXPECT_TRUE(ipc_script::closed(client));
    // The keymaster connection and the port are the two left, as the IFAA channel is closed when
    // the loop ends.
    EXPECT_EQ(ipc_script::open_handles(), 2);
  }
}

// Ready is tried beside error because channel_handler treats both as fatal on a client channel.
TEST_F(App, ChannelErrorEventsCloseTheChannel) {
  for (uint32_t bits :
       {ipc::IPC_HANDLE_POLL_ERROR, ipc::IPC_HANDLE_POLL_READY}) {
    reset_all();
    script_startup();
    int client = ipc_script::script_client(PRODUCTION_PORT);
    ipc_script::script_event(client, bits);
    // Queued behind the bad event to show that the channel is closed without the request being
    // served.
    ipc_script::script_message(client, request(26));
    EXPECT_EQ(production_main(), 0);
    EXPECT_TRUE(ipc_script::closed(client));
    EXPECT_TRUE(ipc_script::sent(client).empty());
  }
}

// Start-up takes nothing from prod_malloc, so a countdown set before production_main counts the
// client's allocations alone.
TEST_F(App, RequestWithoutMemoryClosesTheChannel) {
  script_startup();
  int client = ipc_script::script_client(PRODUCTION_PORT);
  ipc_script::script_message(client, request(26));
  prod_alloc_fail_nth(
      2);  // the 1st is the channel's context, the 2nd the request
  EXPECT_EQ(production_main(), 0);
  EXPECT_TRUE(ipc_script::closed(client));
  EXPECT_TRUE(ipc_script::sent(client).empty());
}

// Here no context exists to hand to close_channel, so port_handler has to close the accepted
// handle itself.
TEST_F(App, ContextAllocationFailureClosesTheNewChannel) {
  script_startup();
  int client = ipc_script::script_client(PRODUCTION_PORT);
  ipc_script::script_message(client, request(26));
  prod_alloc_fail_nth(1);
  EXPECT_EQ(production_main(), 0);
  EXPECT_TRUE(ipc_script::closed(client));
}

// Each row starts with a different IFAA outcome and then sends command 10 to show what the kept
// handle value does to it: 0 gives status 12, while the -15 of a hang-up gives 13. In the row with
// both bits the hang-up wins over ready.
TEST_F(App, IfaaStartUpOutcomes) {
  struct row {
    const char* what;
    bool connects;
    int wait_error;
    uint32_t event;
    int ifaa_handle_kind;  // 1 connected, 0 zero, -15 hung up
    int save_status;
  } rows[] = {
      {"accepted", true, 0, ipc::IPC_HANDLE_POLL_READY, 1, 0},
      {"not there", false, 0, 0, 0, 12},
      {"not accepted within 100 ms", true, ipc::ERR_TIMED_OUT, 0, 0, 12},
      {"hung up", true, 0, ipc::IPC_HANDLE_POLL_HUP, -15, 13},
      {"ready and hung up", true, 0,
       ipc::IPC_HANDLE_POLL_READY | ipc::IPC_HANDLE_POLL_HUP, -15, 13},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    ipc_script::script_connection(KEYMASTER_SECURE_PORT);
    int ifaa = -1;
    if (r.connects) {
      ifaa = ipc_script::script_connection(IFAA_PORT);
      if (r.wait_error) ipc_script::script_wait_error(ifaa, r.wait_error);
      if (r.event) ipc_script::script_event(ifaa, r.event);
      // Has an effect only in the accepted row, where the request really is sent to the peer; its
      // second word, 0, becomes status 0.
      ipc_script::script_message_after_send(ifaa, words({2, 0}));
    }
    int client = ipc_script::script_client(PRODUCTION_PORT);
    ipc_script::script_message(client, request(10, text_bytes("IFAA-BLOB")));
    ipc_script::script_hangup_after_send(client);
    EXPECT_EQ(production_main(), 0);
    ASSERT_EQ(ipc_script::sent(client).size(), 1u);
    EXPECT_EQ(ipc_script::sent(client)[0], words({11, r.save_status}));
    if (r.ifaa_handle_kind == 1) {
      // The loop's end closes the channel but leaves the number in the field, so a positive value
      // still tells that the connection was made.
      EXPECT_GT(g_production.ifaa_handle, 0);
      EXPECT_TRUE(ipc_script::closed(ifaa));  // closed when the loop ends
    } else {
      EXPECT_EQ(g_production.ifaa_handle, r.ifaa_handle_kind);
      if (ifaa >= 0) {
        EXPECT_TRUE(ipc_script::closed(ifaa));
      }
    }
    // Never retried.
    EXPECT_EQ(ipc_script::connects_to(IFAA_PORT), 1);
  }
}

// A peer that hangs up after start-up must not leave its handle number to
// a later client: the key material meant for the peer would go there.
TEST_F(App, AHungUpPeerNeverReceivesThroughAReusedHandle) {
  struct row {
    const char* what;
    bool ifaa_hangs_up;  // else the keymaster does
    uint32_t cmd;
    bytes payload;
    int status;
  } rows[] = {
      {"IFAA gone", true, 10, text_bytes("IFAA-BLOB"), 13},
      {"keymaster gone", false, 34, text_bytes("KEYBOX"), ipc::ERR_BAD_HANDLE},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    startup s = script_startup();
    // The loop handles this as an event of its own: peer_handler closes the handle and overwrites
    // the field in g_production, which frees the number for the next channel.
    ipc_script::script_hangup(r.ifaa_hangs_up ? s.ifaa : s.keymaster);
    // The client arrives after the hang-up was handled.
    int client = ipc_script::script_client(PRODUCTION_PORT, nullptr, 1);
    ipc_script::script_message(client, request(r.cmd, r.payload));
    ipc_script::script_hangup_after_send(client);
    EXPECT_EQ(production_main(), 0);
    int gone = r.ifaa_hangs_up ? s.ifaa : s.keymaster;
    EXPECT_TRUE(ipc_script::closed(gone));
    // Makes sure the case under test really happened. Had the client been given another number,
    // the checks below would say nothing about reuse.
    EXPECT_EQ(ipc_script::handle_of(client),
              ipc_script::handle_of(gone));  // the number was reused
    // Exactly one message may reach the client, its own response. A command still using the old
    // number would have sent the payload here as a second one.
    ASSERT_EQ(ipc_script::sent(client).size(), 1u);
    EXPECT_EQ(ipc_script::sent(client)[0], words({r.cmd | 1, r.status}));
  }
}

// A stray message is consumed without counting as a failure: the connection stays open and its
// field keeps the handle.
TEST_F(App, UnexpectedMessagesOnPeerConnectionsAreDropped) {
  startup s = script_startup();
  ipc_script::script_event(s.keymaster, ipc::IPC_HANDLE_POLL_MSG);
  ipc_script::script_message(s.keymaster, words({99}));
  EXPECT_EQ(production_main(), 0);
  EXPECT_FALSE(ipc_script::closed(s.keymaster));
  EXPECT_GT(g_production.keymaster_conn, 0);
}

// The connect error is stored in place of a handle, so the keybox command answers ERR_BAD_HANDLE
// while the port works as usual.
TEST_F(App, StartsEvenWhenTheKeymasterConnectionFailed) {
  ipc_script::script_connection(KEYMASTER_SECURE_PORT, ipc::ERR_CHANNEL_CLOSED);
  int client = ipc_script::script_client(PRODUCTION_PORT);
  ipc_script::script_message(client, request(34, text_bytes("KEYBOX")));
  ipc_script::script_hangup_after_send(client);
  EXPECT_EQ(production_main(), 0);
  ASSERT_EQ(ipc_script::sent(client).size(), 1u);
  EXPECT_EQ(ipc_script::sent(client)[0], words({35, ipc::ERR_BAD_HANDLE}));
}

TEST_F(App, PortCreationFailureEndsTheApplicationWithTheError) {
  ipc_script::script_connection(KEYMASTER_SECURE_PORT);
  // Takes the port's name before the application starts, so its own port_create fails.
  ASSERT_GT(ipc::port_create(PRODUCTION_PORT, 1, 16, 2),
            0);  // someone serves the name
  EXPECT_EQ(production_main(), ipc::ERR_ALREADY_EXISTS);
  // The port is created before connect_ifaa runs, so a failure there must end start-up with no
  // attempt to reach IFAA.
  EXPECT_EQ(ipc_script::connects_to(IFAA_PORT), 0);
}

TEST_F(App, WaitFailureEndsTheLoopAndClosesTheIfaaChannel) {
  startup s = script_startup();
  // Ends the loop with a chosen error instead of an exhausted script. The entry still returns 0,
  // since the wait's error is logged and not passed on.
  ipc_script::script_end_wait_any(ipc::ERR_IO);
  EXPECT_EQ(production_main(), 0);
  EXPECT_TRUE(ipc_script::closed(s.ifaa));
}

// Covers the four bits of kPortErrorMask one at a time.
TEST_F(App, PortErrorEventsEndTheProcessWithStatusOne) {
  for (uint32_t bits :
       {ipc::IPC_HANDLE_POLL_ERROR, ipc::IPC_HANDLE_POLL_HUP,
        ipc::IPC_HANDLE_POLL_MSG, ipc::IPC_HANDLE_POLL_SEND_UNBLOCKED}) {
    SCOPED_TRACE(bits);
    // The statement runs in a child process, so it does its own reset and scripting there. Its
    // exit(0) is reached only if production_main returns, and that would fail the expected status
    // of 1.
    EXPECT_EXIT(
        {
          reset_all();
          script_startup();
          ipc_script::script_port_event(PRODUCTION_PORT, bits);
          production_main();
          exit(0);
        },
        ::testing::ExitedWithCode(1), "");
  }
}

}  // namespace
