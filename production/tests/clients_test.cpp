// The clients of the keymaster, the image-version service and the IFAA
// application against scripted answers: exact results for well-formed,
// short, long, mislabelled and missing answers and transport failures.
#include <gtest/gtest.h>

#include <functional>

#include "imgversion_client.h"
#include "keybox_writer.h"
#include "keymaster_client.h"
#include "production_protocol.h"
#include "test_support.h"

namespace {

// How a scripted peer answers one request.
struct answer {
  // The kind decides which other field counts: msg for MESSAGE, value for WAIT_ERROR and
  // SEND_FAILS, and neither for HANGUP.
  enum kind_t { MESSAGE, HANGUP, WAIT_ERROR, SEND_FAILS } kind;
  bytes msg;
  // For WAIT_ERROR this is the error the wait reports. For SEND_FAILS it is what the send returns,
  // either a negative error or a positive count smaller than the request.
  long value;
};

answer msg(const bytes& b) {
  return {answer::MESSAGE, b, 0};
}
answer hangup() {
  return {answer::HANGUP, {}, 0};
}
answer wait_error(long e) {
  return {answer::WAIT_ERROR, {}, e};
}
// A positive r stands for a partial send: send_fails(5) makes the send report 5 bytes taken.
answer send_fails(long r) {
  return {answer::SEND_FAILS, {}, r};
}

// A connected scripted channel to `port` that answers as `a`.
int scripted_peer(const char* port, const answer& a) {
  // The peer has to be scripted before the client connects, so tests call this first and open the
  // handle afterwards. The returned number is the test's key to the scripted side, for reading
  // what was sent and whether an answer is still held.
  int c = ipc_script::script_connection(port);
  switch (a.kind) {
    case answer::MESSAGE:
      ipc_script::script_message(c, a.msg);
      break;
    case answer::HANGUP:
      ipc_script::script_hangup(c);
      break;
    case answer::WAIT_ERROR:
      ipc_script::script_wait_error(c, (int)a.value);
      break;
    case answer::SEND_FAILS:
      ipc_script::script_send_result(c, a.value);
      break;
  }
  return c;
}

// Each test starts from a clean script, log and allocator. Table tests call reset_all() again for
// each row, because otherwise connections and log lines of one row would be seen by the next.
class Clients : public ::testing::Test {
 protected:
  void SetUp() override { reset_all(); }
};

// The writer passes the keymaster's number through unchanged, so 7 stays 7 and -3 stays -3. An
// answer needs the word 11, which is the request's 10 with bit 0 set, and a 4-byte number after
// it. Bodies of 0 or 2 bytes and the word 10 all give -2, while transport errors come back as they
// are.
TEST_F(Clients, KeyboxWriterResults) {
  struct row {
    const char* what;
    answer a;
    long result;
  } rows[] = {
      {"stored", msg(words({11, 0})), 0},
      {"keymaster refuses", msg(words({11, 7})), 7},
      {"negative result", msg(words({11, -3})), -3},
      {"answer of exactly 4 bytes", msg(words({11})), -2},
      {"body too short for a number", msg(words({11}, {0, 0})), -2},
      {"word without bit 0", msg(words({10, 0})), -2},
      {"hang-up instead of an answer", hangup(), ipc::ERR_NO_MSG},
      {"wait fails", wait_error(ipc::ERR_TIMED_OUT), ipc::ERR_TIMED_OUT},
      {"send fails", send_fails(ipc::ERR_NOT_ENOUGH_BUFFER),
       ipc::ERR_NOT_ENOUGH_BUFFER},
      {"partial send", send_fails(5), ipc::ERR_IO},
  };
  // The text doubles as a marker that the log is searched for at the end of each row.
  const bytes keybox = text_bytes("KEYBOX-SECRET");
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    int c = scripted_peer(KEYMASTER_SECURE_PORT, r.a);
    ipc::handle_t h =
        ipc::connect(KEYMASTER_SECURE_PORT, ipc::IPC_CONNECT_WAIT_FOR_PORT);
    // The request is the 4-byte command word and 13 keybox bytes, 17 in all. In the partial-send
    // row only 5 are taken, which has to become ERR_IO and not a positive result.
    EXPECT_EQ(
        Production_write_keybox(h, keybox.data(), (uint32_t)keybox.size()),
        r.result);
    // Rows with a scripted send result have no complete request to compare. The size is asserted
    // first because indexing an empty list would be undefined.
    if (r.a.kind != answer::SEND_FAILS) {
      ASSERT_EQ(ipc_script::sent(c).size(), 1u);
      EXPECT_EQ(ipc_script::sent(c)[0], words({KM_WRITE_KEYBOX}, keybox));
    }
    // This holds for the rejected answers too: a client that returns early on a bad word or a
    // short body must still release the message.
    EXPECT_FALSE(ipc_script::holds_message(c)) << "answer given back";
    EXPECT_FALSE(log_contains("KEYBOX-SECRET"));
  }
}

// A zero size with a valid pointer and a null pointer with a size are refused separately. The peer
// has a success answer ready, so a writer that sent the request anyway would return 0 and be
// noticed.
TEST_F(Clients, KeyboxWriterSendsNothingWithoutAKeybox) {
  int c = scripted_peer(KEYMASTER_SECURE_PORT, msg(words({11, 0})));
  ipc::handle_t h = ipc::connect(KEYMASTER_SECURE_PORT, 0);
  uint8_t one = 1;
  EXPECT_EQ(Production_write_keybox(h, &one, 0), ipc::ERR_NOT_VALID);
  EXPECT_EQ(Production_write_keybox(h, nullptr, 4), ipc::ERR_NOT_VALID);
  EXPECT_TRUE(ipc_script::sent(c).empty());
}

// The request is the command word alone, with no body. The number in the answer is returned as it
// is, so 1 is a valid result here and not an error, while a wrong word or a missing number gives
// -2.
TEST_F(Clients, KeyboxCheckSendsTheBareCommand) {
  struct row {
    answer a;
    long result;
  } rows[] = {{msg(words({15, 0})), 0},
              {msg(words({15, 1})), 1},
              {msg(words({14, 0})), -2},
              {msg(words({15})), -2}};
  for (const row& r : rows) {
    reset_all();
    int c = scripted_peer(KEYMASTER_SECURE_PORT, r.a);
    ipc::handle_t h = ipc::connect(KEYMASTER_SECURE_PORT, 0);
    EXPECT_EQ(Production_check_keybox(h), r.result);
    ASSERT_EQ(ipc_script::sent(c).size(), 1u);
    EXPECT_EQ(ipc_script::sent(c)[0], words({KM_CHECK_KEYBOX}));
    EXPECT_FALSE(ipc_script::holds_message(c));
  }
}

// Unlike the keybox calls, these two reduce a non-zero number to -1: an answer of 5 to generate
// gives -1. For generate, a 2-byte body also gives -1, no body gives -2 and a wrong word gives -7.
// The expected answer word is the command plus one, 3 for 2 and 5 for 4.
TEST_F(Clients, SoterResultOperations) {
  typedef long (*op_fn)(ipc::handle_t);
  struct row {
    const char* what;
    op_fn op;
    uint32_t cmd;
    answer a;
    long result;
  } rows[] = {
      {"generate ok", keymaster_soter_generate_attk, 2, msg(words({3, 0})), 0},
      {"generate refused", keymaster_soter_generate_attk, 2, msg(words({3, 5})),
       -1},
      {"generate without a number", keymaster_soter_generate_attk, 2,
       msg(words({3}, {0, 0})), -1},
      {"generate without a body", keymaster_soter_generate_attk, 2,
       msg(words({3})), -2},
      {"generate wrong word", keymaster_soter_generate_attk, 2,
       msg(words({2, 0})), -7},
      {"verify ok", keymaster_soter_verify_attk, 4, msg(words({5, 0})), 0},
      {"verify invalid", keymaster_soter_verify_attk, 4, msg(words({5, 1})),
       -1},
      {"verify hang-up", keymaster_soter_verify_attk, 4, hangup(),
       ipc::ERR_NO_MSG},
      {"verify partial send", keymaster_soter_verify_attk, 4, send_fails(2),
       ipc::ERR_IO},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    int c = scripted_peer(KEYMASTER_SECURE_PORT, r.a);
    // keymaster_open() takes the connection scripted just above, so the scripting must stay ahead
    // of this line.
    EXPECT_EQ(r.op(keymaster_open()), r.result);
    if (r.a.kind != answer::SEND_FAILS) {
      ASSERT_EQ(ipc_script::sent(c).size(), 1u);
      EXPECT_EQ(ipc_script::sent(c)[0], words({r.cmd}));
    }
    EXPECT_FALSE(ipc_script::holds_message(c));
  }
}

// The length argument goes in as the room in the caller's buffer and comes out as the number of
// bytes copied. A body that fills the room exactly is accepted, 512 bytes into 512, and a longer
// one is refused with ERR_NOT_ENOUGH_BUFFER instead of being cut.
TEST_F(Clients, SoterCopiesAreBoundedByTheCallersBuffer) {
  typedef long (*copy_fn)(ipc::handle_t, uint8_t*, uint32_t*);
  struct row {
    const char* what;
    copy_fn op;
    uint32_t answer_word;
    size_t body, room;
    long result;
  } rows[] = {
      {"270-byte key", keymaster_soter_export_attk, 7, 270, 512, 0},
      {"512-byte key", keymaster_soter_export_attk, 7, 512, 512, 0},
      {"600-byte key", keymaster_soter_export_attk, 7, 600, 512,
       ipc::ERR_NOT_ENOUGH_BUFFER},
      {"16-byte id", keymaster_soter_get_device_id, 9, 16, 32, 0},
      {"40-byte id", keymaster_soter_get_device_id, 9, 40, 32,
       ipc::ERR_NOT_ENOUGH_BUFFER},
      {"1-byte id", keymaster_soter_get_device_id, 9, 1, 32, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    bytes body(r.body);
    // Rising values make a shifted or partly filled copy differ from the body. They repeat after
    // 256 bytes.
    for (size_t i = 0; i < body.size(); i++) body[i] = (uint8_t)i;
    int c =
        scripted_peer(KEYMASTER_SECURE_PORT, msg(words({r.answer_word}, body)));
    // The buffer is 8 bytes longer than the room the client is told about, and those extra bytes
    // keep 0xEE unless the copy overruns.
    std::vector<uint8_t> out(r.room + 8, 0xEE);
    uint32_t len = (uint32_t)r.room;
    EXPECT_EQ(r.op(keymaster_open(), out.data(), &len), r.result);
    EXPECT_FALSE(ipc_script::holds_message(c));
    // Length and contents are compared on success alone; after a refusal only the guard byte below
    // is checked.
    if (r.result == 0) {
      EXPECT_EQ(len, r.body);
      EXPECT_EQ(bytes(out.begin(), out.begin() + len), body);
    }
    // The body's own byte at this index differs from 0xEE: it is 0 at 512 in the 600-byte row and
    // 32 at 32 in the 40-byte row. An overrun of a single byte would therefore show.
    EXPECT_EQ(out[r.room], 0xEE);  // nothing written past the room
  }
}

// The body of this answer is limited by size: 4 and 16 bytes are accepted, 20 are refused, and
// none gives -2. A partial send returns its count, 3, where the generate and verify calls give
// ERR_IO.
TEST_F(Clients, SoterSetDeviceId) {
  struct row {
    const char* what;
    answer a;
    long result;
  } rows[] = {
      {"stored", msg(words({13, 0})), 0},
      {"16-byte body", msg(words({13}, bytes(16))), 0},
      {"20-byte body", msg(words({13}, bytes(20))), ipc::ERR_NOT_ENOUGH_BUFFER},
      {"no body", msg(words({13})), -2},
      {"wrong word", msg(words({12, 0})), -7},
      {"partial send", send_fails(3), 3},
      {"send fails", send_fails(ipc::ERR_CHANNEL_CLOSED),
       ipc::ERR_CHANNEL_CLOSED},
  };
  const bytes id = text_bytes("0123456789abcdef");
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    int c = scripted_peer(KEYMASTER_SECURE_PORT, r.a);
    EXPECT_EQ(keymaster_soter_set_device_id(keymaster_open(), id.data(),
                                            (uint32_t)id.size()),
              r.result);
    if (r.a.kind != answer::SEND_FAILS) {
      ASSERT_EQ(ipc_script::sent(c).size(), 1u);
      EXPECT_EQ(ipc_script::sent(c)[0], words({KM_SOTER_SET_DEVICE_ID}, id));
    }
    EXPECT_FALSE(ipc_script::holds_message(c));
  }
}

// Without memory for an answer's body the client fails with -5 and still
// gives the answer back.
TEST_F(Clients, AnswerWithoutMemoryForItsBodyIsGivenBack) {
  // The export row captures key and room by reference, so both must outlive the table.
  uint8_t key[512];
  uint32_t room = sizeof(key);
  const bytes keybox = text_bytes("KEYBOX");
  struct row {
    const char* what;
    uint32_t answer_word;
    // The operations take different arguments. The lambdas bind the extra ones so that each row
    // can be called with just a handle.
    std::function<long(ipc::handle_t)> op;
  } rows[] = {
      {"keybox write", 11,
       [&](ipc::handle_t h) {
         return Production_write_keybox(h, keybox.data(),
                                        (uint32_t)keybox.size());
       }},
      {"keybox check", 15, Production_check_keybox},
      {"generate", 3, keymaster_soter_generate_attk},
      {"export", 7,
       [&](ipc::handle_t h) {
         return keymaster_soter_export_attk(h, key, &room);
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    int c =
        scripted_peer(KEYMASTER_SECURE_PORT, msg(words({r.answer_word, 0})));
    // The failure is armed last, right before the operation, so that the first allocation counted
    // is the client's own. The scripted answer carries 0, so without the failure the calls that
    // read a number would succeed.
    prod_alloc_fail_nth(1);
    EXPECT_EQ(r.op(keymaster_open()), ipc::ERR_NO_MEMORY);
    EXPECT_FALSE(ipc_script::holds_message(c));
    EXPECT_TRUE(log_contains("out of memory (4)"));
  }
}

// The fourth word of the answer is mapped, not passed on: 0 gives 0, 1 gives -1, 2 gives -100, 3
// and 4 give -7, and an unknown 9 gives -1. The answer must be exactly 16 bytes; 12 bytes give -7
// and 20 bytes give -20.
TEST_F(Clients, ImageVersionResults) {
  struct row {
    const char* what;
    answer a;
    int result;
  } rows[] = {
      {"success", msg(words({6, 0, 0, 0})), 0},
      {"internal error", msg(words({6, 0, 0, 1})), -1},
      {"invalid magic", msg(words({6, 0, 0, 2})), -100},
      {"invalid parameter", msg(words({6, 0, 0, 3})), -7},
      {"unhandled command", msg(words({6, 0, 0, 4})), -7},
      {"unknown result", msg(words({6, 0, 0, 9})), -1},
      {"12-byte answer", msg(words({6, 0, 0})), -7},
      {"20-byte answer", msg(words({6, 0, 0, 0, 0})), -20},
      {"hang-up", hangup(), ipc::ERR_NO_MSG},
      {"wait fails", wait_error(ipc::ERR_GENERIC), ipc::ERR_GENERIC},
      {"send fails", send_fails(ipc::ERR_CHANNEL_CLOSED),
       ipc::ERR_CHANNEL_CLOSED},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    int c = scripted_peer(IMGVERSION_PORT, r.a);
    ipc::handle_t h = 0;
    // The opener returns a status and stores the handle through the pointer, so the test stops
    // here if there is no usable handle.
    ASSERT_EQ(zelqimgversion_open(&h), 0);
    EXPECT_EQ(zelq_init_imgversion(h), r.result);
    if (r.a.kind != answer::SEND_FAILS) {
      ASSERT_EQ(ipc_script::sent(c).size(), 1u);
      // Request and answer share one four-word layout and the same first word, 6. There is no bit
      // 0 to mark the answer, as there is with the keymaster.
      EXPECT_EQ(ipc_script::sent(c)[0], words({6, 0, 0, 0}));
    }
  }
}

// A full queue makes the client wait for one event and send again only if the queue has space. A
// message or a hang-up during that wait ends the call with ERR_BUSY or ERR_CHANNEL_CLOSED.
TEST_F(Clients, ImageVersionWaitsOnceForQueueSpace) {
  struct row {
    const char* what;
    uint32_t event;  // what the wait after the full queue reports
    bool answer_queued;
    int result;
    // Counts accepted requests only. The first, refused attempt is not included, so one resend
    // gives 1.
    size_t sends;
  } rows[] = {
      {"send-unblocked: resent once", ipc::IPC_HANDLE_POLL_SEND_UNBLOCKED, true,
       0, 1},
      {"a message instead", ipc::IPC_HANDLE_POLL_MSG, true, ipc::ERR_BUSY, 0},
      {"hang-up", ipc::IPC_HANDLE_POLL_HUP, false, ipc::ERR_CHANNEL_CLOSED, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    int c = ipc_script::script_connection(IMGVERSION_PORT);
    // This result applies to the first send only; the resend in the first row goes through.
    ipc_script::script_send_result(c, ipc::ERR_NOT_ENOUGH_BUFFER);
    // The event is queued ahead of the answer, because the wait for space comes before the wait
    // for the answer.
    ipc_script::script_event(c, r.event);
    if (r.answer_queued) ipc_script::script_message(c, words({6, 0, 0, 0}));
    ipc::handle_t h = 0;
    ASSERT_EQ(zelqimgversion_open(&h), 0);
    EXPECT_EQ(zelq_init_imgversion(h), r.result);
    EXPECT_EQ(ipc_script::sent(c).size(), r.sends);
  }
}

// The script follows the client's steps: a refused send, a wait that brings nothing useful, a wait
// that reports space, and a second refusal.
TEST_F(Clients, ImageVersionResendFailsWhenTheQueueIsStillFull) {
  int c = ipc_script::script_connection(IMGVERSION_PORT);
  ipc_script::script_send_result(c, ipc::ERR_NOT_ENOUGH_BUFFER);
  ipc_script::script_event(c, 0);  // an event with none of the bits: wait again
  ipc_script::script_event(c, ipc::IPC_HANDLE_POLL_SEND_UNBLOCKED);
  // The refusal of the resend is returned as it is. The client does not start a second round of
  // waiting for space.
  ipc_script::script_send_result(c, ipc::ERR_NOT_ENOUGH_BUFFER);
  ipc::handle_t h = 0;
  ASSERT_EQ(zelqimgversion_open(&h), 0);
  EXPECT_EQ(zelq_init_imgversion(h), ipc::ERR_NOT_ENOUGH_BUFFER);
  EXPECT_TRUE(ipc_script::sent(c).empty());
}

// Nothing is scripted for the image-version port, so the connect fails with ERR_NOT_FOUND and the
// caller's handle stays 0. keymaster_open() has no separate status: its single return value is
// either the handle or the negative error.
TEST_F(Clients, OpenReportsTheConnectError) {
  ipc::handle_t h = 0;
  EXPECT_EQ(zelqimgversion_open(&h), ipc::ERR_NOT_FOUND);
  EXPECT_EQ(h, 0);
  ipc_script::script_connection(KEYMASTER_SECURE_PORT, ipc::ERR_CHANNEL_CLOSED);
  EXPECT_EQ(keymaster_open(), ipc::ERR_CHANNEL_CLOSED);
}

}  // namespace
