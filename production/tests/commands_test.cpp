// The dispatcher and the thirteen commands, in-process: device state and
// scripted peers in, status, data, device effects and peer traffic out.
#include <gtest/gtest.h>

#include "commands.h"
#include "hex_text.h"
#include "production_protocol.h"
#include "production_state.h"
#include "test_support.h"

namespace {

// What one dispatched request gave back: the command's return value and just the bytes it reported
// as written.
struct reply {
  int status;
  bytes data;
};

// Builds the request {cmd, 0, payload} (with the NUL the request step puts
// after it) and dispatches it.
reply run(uint32_t cmd, const bytes& payload = {}) {
  bytes msg = concat(words({cmd, 0}), payload);
  // The size passed to the dispatcher counts the payload alone, without the 8 header bytes or this
  // NUL. A 16-byte payload thus makes a 25-byte buffer and is announced as 16.
  msg.push_back(0);
  uint8_t rsp[PRODUCTION_RSP_DATA_MAX];
  // Starts at 0, so a command that sets no size yields empty data.
  uint32_t size = 0;
  int status = production_dispatch_non_secure(
      nullptr, msg.data(), (uint32_t)payload.size(), rsp, &size);
  return {status, bytes(rsp, rsp + size)};
}

// Exactly 16 bytes, the length the KCE fuse takes.
const bytes kKce = text_bytes("KCE-SECRET-16BYT");
// Exactly 32 bytes, a complete key for the slot. A row below uses a 16-byte slot to make the read
// fail.
const bytes kRpmbKey = text_bytes("RPMB-KEY-SECRET-0123456789abcdef");

class Commands : public ::testing::Test {
 protected:
  // The commands use connections kept in g_production. They are cleared here so that no test runs
  // on a handle left by an earlier one.
  void SetUp() override {
    reset_all();
    g_production.keymaster_conn = 0;
    g_production.ifaa_handle = 0;
    tdev_memory()->rpmb_slot = kRpmbKey;
  }
};

// The rows follow the order of the command's steps. The life-cycle state is read first, and 0 ends
// the command with status 3. A non-empty payload is then written as the KCE, and a failure there
// gives 5 before the RPMB is asked. If the RPMB key is programmed, or the query fails, the answer
// is the single byte 6. Otherwise the key is read from the hwkey slot and returned, with status 6
// if that fails.
TEST_F(Commands, SystemInit) {
  struct row {
    const char* what;
    void (*setup)(tdev_memory_state*);
    bytes payload;
    int status;
    bytes data;
    // The fuse's state after the command, not whether this run wrote it. In the row where it was
    // written before, it is true although the command fails with 5.
    bool kce_written;
    bool rpmb_queried;
  } rows[] = {
      {"programmed key, empty payload",
       [](tdev_memory_state* s) { s->lcs = 5, s->rpmb_key_programmed = 1; },
       {},
       0,
       {6},
       false,
       true},
      {"KCE and a fresh key", [](tdev_memory_state* s) { s->lcs = 5; }, kKce, 0,
       kRpmbKey, true, true},
      {"longer payload writes the first 16 bytes",
       [](tdev_memory_state* s) { s->lcs = 5; },
       concat(kKce, text_bytes("tail")), 0, kRpmbKey, true, true},
      {"other state goes on",
       [](tdev_memory_state* s) { s->lcs = 3; },
       {},
       0,
       kRpmbKey,
       false,
       true},
      {"state read fails",
       [](tdev_memory_state* s) { s->efuse_fail[4] = -5; },
       kKce,
       1,
       {},
       false,
       false},
      {"manufacture state",
       [](tdev_memory_state* s) { s->lcs = 0; },
       kKce,
       3,
       {},
       false,
       false},
      {"KCE write fails",
       [](tdev_memory_state* s) { s->lcs = 5, s->efuse_fail[1] = -1; },
       kKce,
       5,
       {},
       false,
       false},
      {"KCE written before",
       [](tdev_memory_state* s) { s->lcs = 5, s->kce_written = true; },
       kKce,
       5,
       {},
       true,
       false},
      {"KCE shorter than the fuse",
       [](tdev_memory_state* s) { s->lcs = 5; },
       text_bytes("short"),
       5,
       {},
       false,
       false},
      {"RPMB control fails",
       [](tdev_memory_state* s) { s->lcs = 5, s->rpmb_fail = -5; },
       {},
       0,
       {6},
       false,
       true},
      {"hwkey open fails",
       [](tdev_memory_state* s) { s->lcs = 5, s->hwkey_open_result = -3; },
       {},
       6,
       {},
       false,
       true},
      {"hwkey read fails",
       [](tdev_memory_state* s) { s->lcs = 5, s->hwkey_read_result = -2; },
       {},
       6,
       {},
       false,
       true},
      {"slot shorter than a key",
       [](tdev_memory_state* s) { s->lcs = 5, s->rpmb_slot = bytes(16, 1); },
       {},
       6,
       {},
       false,
       true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    // The default slot goes in before the row's setup runs, so that a row can replace it, as the
    // 16-byte one does.
    tdev_memory()->rpmb_slot = kRpmbKey;
    r.setup(tdev_memory());
    // Taken before the command runs, because a fuse that was already written does not hold kKce
    // and its contents must not be compared.
    bool written_before = tdev_memory()->kce_written;
    reply out = run(PRODUCTION_SYSTEM_INIT, r.payload);
    EXPECT_EQ(out.status, r.status);
    EXPECT_EQ(out.data, r.data);
    EXPECT_EQ(tdev_memory()->kce_written, r.kce_written);
    // Only the first 16 bytes count: in the row with the longer payload, the "tail" after them
    // must not matter.
    if (r.kce_written && !written_before) {
      EXPECT_EQ(bytes(tdev_memory()->kce, tdev_memory()->kce + 16),
                bytes(kKce.begin(), kKce.begin() + 16));
    }
    // The fake device records the value of each RPMB query, so an empty list proves the command
    // stopped before that step.
    EXPECT_EQ(!tdev_memory()->rpmb_in_values.empty(), r.rpmb_queried);
    for (uint32_t in : tdev_memory()->rpmb_in_values) EXPECT_EQ(in, 6u);
    // A session that was opened has to be closed on the failure paths too, such as a failed read
    // or a short slot. Where the scripted open result is an error there is nothing to close.
    if (tdev_memory()->hwkey_open_result > 0) {
      EXPECT_EQ(tdev_memory()->hwkey_opens, tdev_memory()->hwkey_closes);
    }
    // Key material never reaches the log, in clear or in hex.
    EXPECT_FALSE(log_contains("KCE-SECRET"));
    EXPECT_FALSE(log_contains("RPMB-KEY"));
    // Sixteen hex digits cover the first 8 bytes, so even a shortened dump of the key would be
    // found.
    EXPECT_FALSE(log_contains(hex_text::of(kKce, "").substr(0, 16)));
    EXPECT_FALSE(log_contains(hex_text::of(kRpmbKey, "").substr(0, 16)));
  }
}

// Setting the key is refused with 3 in state 0 and with 1 when the state cannot be read. The
// secure check answers 1 for state 5 and 0 for states 0 and 3. When its read fails it returns the
// device error, -5, as the status instead of a code of its own.
TEST_F(Commands, RotpkAndSecureState) {
  struct row {
    const char* what;
    uint32_t cmd;
    void (*setup)(tdev_memory_state*);
    int status;
    bytes data;
    // The fuse writes the device was asked for, including refused ones: the row with a key already
    // written still expects an entry, along with status 10. Reads leave no entry, so the other
    // failing set rows prove that no write was tried.
    std::vector<std::string> journal;
  } rows[] = {
      {"set in manufacture state",
       PRODUCTION_SET_ROTPK,
       [](tdev_memory_state* s) { s->lcs = 0; },
       3,
       {},
       {}},
      {"set in secure state",
       PRODUCTION_SET_ROTPK,
       [](tdev_memory_state* s) { s->lcs = 5; },
       0,
       {},
       {"write rotpk arg=0000"}},
      {"set when written",
       PRODUCTION_SET_ROTPK,
       [](tdev_memory_state* s) { s->lcs = 5, s->rotpk_written = true; },
       10,
       {},
       {"write rotpk arg=0000"}},
      {"set with state unreadable",
       PRODUCTION_SET_ROTPK,
       [](tdev_memory_state* s) { s->efuse_fail[4] = -5; },
       1,
       {},
       {}},
      {"get",
       PRODUCTION_GET_ROTPK,
       [](tdev_memory_state* s) { memset(s->rotpk, 0x5A, sizeof(s->rotpk)); },
       0,
       bytes(32, 0x5A),
       {}},
      {"get fails",
       PRODUCTION_GET_ROTPK,
       [](tdev_memory_state* s) { s->efuse_fail[3] = -2; },
       11,
       {},
       {}},
      {"secure",
       PRODUCTION_CHECK_SECURE,
       [](tdev_memory_state* s) { s->lcs = 5; },
       0,
       {1},
       {}},
      {"manufacture",
       PRODUCTION_CHECK_SECURE,
       [](tdev_memory_state* s) { s->lcs = 0; },
       0,
       {0},
       {}},
      {"other state",
       PRODUCTION_CHECK_SECURE,
       [](tdev_memory_state* s) { s->lcs = 3; },
       0,
       {0},
       {}},
      {"state read fails",
       PRODUCTION_CHECK_SECURE,
       [](tdev_memory_state* s) { s->efuse_fail[4] = -5; },
       -5,
       {},
       {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    r.setup(tdev_memory());
    // None of these commands depends on its payload, so an arbitrary one is passed to show that it
    // changes nothing.
    reply out = run(r.cmd, text_bytes("ignored"));
    EXPECT_EQ(out.status, r.status);
    if (out.status == 0) {
      EXPECT_EQ(out.data, r.data);
    }
    // The whole journal is compared, so an extra write would fail the row as much as a missing
    // one.
    EXPECT_EQ(tdev_memory()->efuse_journal, r.journal);
  }
}

// The first allocation, needed to read the life-cycle word, fails. The two commands that act on
// the state turn this into 13, while the secure check returns -1.
TEST_F(Commands, LifeCycleWordWithoutMemory) {
  struct row {
    uint32_t cmd;
    int status;
  } rows[] = {{PRODUCTION_SYSTEM_INIT, 13},
              {PRODUCTION_SET_ROTPK, 13},
              {PRODUCTION_CHECK_SECURE, -1}};
  for (const row& r : rows) {
    reset_all();
    // State 5 would let the commands go on, so the failed allocation is the only thing that stops
    // them.
    tdev_memory()->lcs = 5;
    prod_alloc_fail_nth(1);
    EXPECT_EQ(run(r.cmd).status, r.status);
    EXPECT_TRUE(tdev_memory()->efuse_journal.empty());
  }
}

// These answers depend on neither payload nor device state, so the rows share one reset. Numbers
// without a command, here 48, 11 and 0, give ERR_NOT_IMPLEMENTED and no data.
TEST_F(Commands, FixedAnswersAndUnknownCommands) {
  struct row {
    uint32_t cmd;
    int status;
    bytes data;
  } rows[] = {
      {PRODUCTION_SYSTEM_CLOSE, 0, {}},   {PRODUCTION_SEND_LUMIVEX, 0, {}},
      {PRODUCTION_CHECK_LUMIVEX, 0, {1}}, {48, ipc::ERR_NOT_IMPLEMENTED, {}},
      {11, ipc::ERR_NOT_IMPLEMENTED, {}}, {0, ipc::ERR_NOT_IMPLEMENTED, {}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.cmd);
    reply out = run(r.cmd, text_bytes("anything"));
    EXPECT_EQ(out.status, r.status);
    EXPECT_EQ(out.data, r.data);
  }
  // Checked once after the loop, so it covers all rows: none of them may contact the keymaster.
  EXPECT_EQ(ipc_script::connects_to(KEYMASTER_SECURE_PORT), 0);
}

// Sending returns the client's result as the status, so -3 from the keymaster ends up as status
// -3. Checking keeps status 0 and puts the outcome in one data byte: 1 if the keymaster answers 0,
// and 0 for an answer of 1 or a mislabelled one. A failed connect is the one check row with a bad
// status, -13.
TEST_F(Commands, KeyboxCommands) {
  const bytes keybox = text_bytes("KEYBOX-SECRET-DATA");
  struct row {
    const char* what;
    uint32_t cmd;
    bytes payload;
    int connect_result;  // for CHECK_KEYBOX's own connection
    bytes answer;
    int status;
    bytes data;
  } rows[] = {
      {"send stored", PRODUCTION_SEND_KEYBOX, keybox, 0, words({11, 0}), 0, {}},
      {"send refused",
       PRODUCTION_SEND_KEYBOX,
       keybox,
       0,
       words({11, -3}),
       -3,
       {}},
      {"send short answer",
       PRODUCTION_SEND_KEYBOX,
       keybox,
       0,
       words({11}),
       -2,
       {}},
      {"send empty keybox",
       PRODUCTION_SEND_KEYBOX,
       {},
       0,
       words({11, 0}),
       ipc::ERR_NOT_VALID,
       {}},
      {"check present", PRODUCTION_CHECK_KEYBOX, {}, 0, words({15, 0}), 0, {1}},
      {"check absent", PRODUCTION_CHECK_KEYBOX, {}, 0, words({15, 1}), 0, {0}},
      {"check mislabelled answer",
       PRODUCTION_CHECK_KEYBOX,
       {},
       0,
       words({14, 0}),
       0,
       {0}},
      {"check without keymaster",
       PRODUCTION_CHECK_KEYBOX,
       {},
       ipc::ERR_NOT_FOUND,
       {},
       -13,
       {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    int c =
        ipc_script::script_connection(KEYMASTER_SECURE_PORT, r.connect_result);
    if (!r.answer.empty()) ipc_script::script_message(c, r.answer);
    g_production.keymaster_conn = 0;
    // Sending uses the connection stored in g_production, so the test has to open it first. For
    // the check it stays 0, which shows that the command opens its own.
    if (r.cmd == PRODUCTION_SEND_KEYBOX)
      g_production.keymaster_conn =
          ipc::connect(KEYMASTER_SECURE_PORT, ipc::IPC_CONNECT_WAIT_FOR_PORT);
    reply out = run(r.cmd, r.payload);
    EXPECT_EQ(out.status, r.status);
    EXPECT_EQ(out.data, r.data);
    // An empty keybox is refused before anything is sent, so that row has no request to compare.
    if (r.cmd == PRODUCTION_SEND_KEYBOX && !r.payload.empty()) {
      ASSERT_EQ(ipc_script::sent(c).size(), 1u);
      EXPECT_EQ(ipc_script::sent(c)[0], words({10}, keybox));
    }
    // The check opened this connection itself and must close it, whatever the answer was.
    if (r.cmd == PRODUCTION_CHECK_KEYBOX && r.connect_result == 0) {
      EXPECT_TRUE(ipc_script::closed(c));
    }
    EXPECT_FALSE(log_contains("KEYBOX-SECRET"));
  }
}

// The stored connection can hold a negative error in place of a handle. No peer is scripted, and
// the test fixes only the sign of the status, not its exact value.
TEST_F(Commands, SendKeyboxAfterTheKeymasterHungUpFailsWithoutSending) {
  g_production.keymaster_conn = ipc::ERR_CHANNEL_CLOSED;
  int s = run(PRODUCTION_SEND_KEYBOX, text_bytes("KEYBOX")).status;
  EXPECT_LT(s, 0);
  EXPECT_NE(s, 0);
}

// Five scripted keymaster connections in the order SECURE_SOTER opens them.
struct soter_peer {
  // Entry i is the connection of step i, counted from 0: generate, verify, export, set id, get id.
  // The tests use the same index for the failing step.
  int chans[5];
};

// With the default of -1 all five steps succeed. Otherwise fail_answer replaces the answer of that
// one step and the later ones stay good, so only the command itself can stop the sequence.
soter_peer script_soter(const bytes& id, const bytes& key, int failing_op = -1,
                        const bytes& fail_answer = {}) {
  bytes answers[5] = {words({3, 0}), words({5, 0}), words({7}, key),
                      words({13, 0}), words({9}, id)};
  soter_peer p;
  for (int i = 0; i < 5; i++) {
    // All five are scripted up front and are handed out in this order, one for each time the
    // command connects.
    p.chans[i] = ipc_script::script_connection(KEYMASTER_SECURE_PORT);
    ipc_script::script_message(p.chans[i],
                               i == failing_op ? fail_answer : answers[i]);
  }
  return p;
}

// The reply holds the 16-byte id first and the 270-byte key after it, 286 bytes in all, although
// the key is exported before the id is read back.
TEST_F(Commands, SoterOperationsRunInOrderOnTheirOwnConnections) {
  const bytes id = text_bytes("DEVICE-ID-16BYTE");
  bytes key(270);
  for (size_t i = 0; i < key.size(); i++) key[i] = (uint8_t)(i * 7);
  soter_peer p = script_soter(id, key);
  reply out = run(PRODUCTION_SECURE_SOTER, id);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.data.size(), 286u);
  EXPECT_EQ(out.data, concat(id, key));
  // Each request word is one less than the word of its answer, 2 for 3 up to 12 for 13. Only the
  // fourth request carries a payload, the id from the command.
  const bytes expected_requests[5] = {words({2}), words({4}), words({6}),
                                      words({12}, id), words({8})};
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(ipc_script::sent(p.chans[i]).size(), 1u);
    EXPECT_EQ(ipc_script::sent(p.chans[i])[0], expected_requests[i]);
    EXPECT_TRUE(ipc_script::closed(p.chans[i]));
  }
}

// Whichever step fails, and for whatever reason, the status is the same ERR_CHANNEL_CLOSED; the
// operation's own error is not passed on.
TEST_F(Commands, SoterStopsAtTheFirstFailedOperation) {
  const bytes id = text_bytes("DEVICE-ID-16BYTE");
  struct row {
    const char* what;
    int op;
    bytes answer;
  } rows[] = {
      {"generate refused", 0, words({3, 1})},
      {"verify refused", 1, words({5, 1})},
      {"600-byte key", 2, words({7}, bytes(600, 1))},
      {"set-id answer too long", 3, words({13}, bytes(20))},
      {"40-byte id", 4, words({9}, bytes(40, 2))},
      {"mislabelled export", 2, words({6}, bytes(10))},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    soter_peer p = script_soter(id, bytes(270, 3), r.op, r.answer);
    reply out = run(PRODUCTION_SECURE_SOTER, id);
    EXPECT_EQ(out.status, ipc::ERR_CHANNEL_CLOSED);
    // The number of connects shows where the command stopped. If step 2 fails there are three, and
    // the last two peers are never contacted.
    EXPECT_EQ(ipc_script::connects_to(KEYMASTER_SECURE_PORT), r.op + 1);
    EXPECT_TRUE(ipc_script::closed(p.chans[r.op]));
  }
}

// Each of the five opens fails in turn, after the earlier steps have succeeded. The status is -13
// every time, which keeps a missing keymaster apart from an operation that failed.
TEST_F(Commands, SoterWithoutKeymaster) {
  for (int failing_open = 0; failing_open < 5; failing_open++) {
    SCOPED_TRACE(failing_open);
    reset_all();
    const bytes id = text_bytes("ID");
    for (int i = 0; i < failing_open; i++) {
      // Four answers are enough, because at most four steps succeed before the last open fails.
      const bytes answers[4] = {words({3, 0}), words({5, 0}),
                                words({7}, bytes(4)), words({13, 0})};
      int c = ipc_script::script_connection(KEYMASTER_SECURE_PORT);
      ipc_script::script_message(c, answers[i]);
    }
    ipc_script::script_connection(KEYMASTER_SECURE_PORT, ipc::ERR_NOT_FOUND);
    EXPECT_EQ(run(PRODUCTION_SECURE_SOTER, id).status, -13);
  }
}

// The verify result travels as a 4-byte data word while the status stays 0. A refusal with 4 gives
// the word -1 and an answer without a body gives -2. A failed connect sets the status to -13 and
// returns no data.
TEST_F(Commands, CheckSoterAnswersTheVerifyResult) {
  struct row {
    int connect_result;
    bytes answer;
    int status;
    bytes data;
  } rows[] = {{0, words({5, 0}), 0, words({0})},
              {0, words({5, 4}), 0, words({-1})},
              {0, words({5}), 0, words({-2})},
              {ipc::ERR_NOT_FOUND, {}, -13, {}}};
  for (const row& r : rows) {
    reset_all();
    int c =
        ipc_script::script_connection(KEYMASTER_SECURE_PORT, r.connect_result);
    if (!r.answer.empty()) ipc_script::script_message(c, r.answer);
    reply out = run(PRODUCTION_CHECK_SOTER);
    EXPECT_EQ(out.status, r.status);
    EXPECT_EQ(out.data, r.data);
  }
}

// The blob is stored if the answer's first word is 2 and its second is 0; further bytes are
// allowed. An answer of at least 8 bytes with other words gives 13, while a shorter one, such as 6
// bytes, or none at all gives 12. Of the unusable handles, 0 gives 12 and a negative one gives 13.
TEST_F(Commands, IfaaKeyBlob) {
  const bytes blob = text_bytes("IFAA-BLOB-SECRET");
  struct row {
    const char* what;
    int handle;  // 1: connected; otherwise the IFAA handle value
    bool hangup;
    bytes answer;
    int status;
  } rows[] = {
      {"stored", 1, false, words({2, 0}), 0},
      {"stored, longer answer", 1, false, words({2, 0, 9}), 0},
      {"wrong word", 1, false, words({3, 0}), 13},
      {"refused", 1, false, words({2, 1}), 13},
      {"4-byte answer", 1, false, words({2}), 12},
      {"6-byte answer", 1, false, words({2}, {0, 0}), 12},
      {"hang-up without an answer", 1, true, {}, 12},
      {"never connected", 0, false, {}, 12},
      {"hung up earlier", ipc::ERR_CHANNEL_CLOSED, false, {}, 13},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_all();
    int c = ipc_script::script_connection(IFAA_PORT);
    if (!r.answer.empty()) ipc_script::script_message(c, r.answer);
    if (r.hangup) ipc_script::script_hangup(c);
    ipc::handle_t h = ipc::connect(IFAA_PORT, 0);
    // The connection is opened in every row, even when the command gets another handle value, so
    // that the check below can show that nothing was sent on it.
    g_production.ifaa_handle = r.handle == 1 ? h : r.handle;
    EXPECT_EQ(run(PRODUCTION_SECURE_IFAA, blob).status, r.status);
    if (r.handle == 1) {
      ASSERT_EQ(ipc_script::sent(c).size(), 1u);
      EXPECT_EQ(ipc_script::sent(c)[0], words({2}, blob));
    } else {
      EXPECT_TRUE(ipc_script::sent(c).empty());
    }
    EXPECT_FALSE(ipc_script::holds_message(c)) << "answer given back";
    EXPECT_FALSE(log_contains("IFAA-BLOB"));
  }
}

// The request has already gone out when the second allocation fails, so the status is 12, as for a
// missing answer, although the peer did report success.
TEST_F(Commands, IfaaWithoutMemoryForTheAnswerGivesItBack) {
  int c = ipc_script::script_connection(IFAA_PORT);
  ipc_script::script_message(c, words({2, 0}));
  g_production.ifaa_handle = ipc::connect(IFAA_PORT, 0);
  prod_alloc_fail_nth(2);  // the request's copy first, then the answer's body
  EXPECT_EQ(run(PRODUCTION_SECURE_IFAA, text_bytes("blob")).status, 12);
  EXPECT_EQ(ipc_script::sent(c).size(), 1u);
  EXPECT_FALSE(ipc_script::holds_message(c));
}

// Here the copy of the request cannot be made, so the command fails with 13 before anything is
// sent.
TEST_F(Commands, IfaaWithoutMemoryForTheRequest) {
  int c = ipc_script::script_connection(IFAA_PORT);
  g_production.ifaa_handle = ipc::connect(IFAA_PORT, 0);
  prod_alloc_fail_nth(1);
  EXPECT_EQ(run(PRODUCTION_SECURE_IFAA, text_bytes("blob")).status, 13);
  EXPECT_TRUE(ipc_script::sent(c).empty());
}

// The client's mapped result becomes the status, so an answer of 2 gives -100. A failed connect
// gives -1, the same status as the service's internal error, so the status alone does not tell the
// two apart.
TEST_F(Commands, RpmbBlockInitAnswersTheImageVersionResult) {
  struct row {
    int connect_result;
    bytes answer;
    int status;
  } rows[] = {{0, words({6, 0, 0, 0}), 0},
              {0, words({6, 0, 0, 2}), -100},
              {0, words({6, 0, 0, 1}), -1},
              {ipc::ERR_NOT_FOUND, {}, -1}};
  for (const row& r : rows) {
    reset_all();
    int c = ipc_script::script_connection(IMGVERSION_PORT, r.connect_result);
    if (!r.answer.empty()) ipc_script::script_message(c, r.answer);
    EXPECT_EQ(run(PRODUCTION_RPMB_BLOCK_INIT).status, r.status);
    if (r.connect_result == 0) {
      // The command opens this connection for itself and must close it after a failed result as
      // well as after success.
      EXPECT_TRUE(ipc_script::closed(c));
    }
  }
}

}  // namespace
