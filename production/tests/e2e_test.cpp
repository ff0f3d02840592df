// Production as a process on the simulated secure world: the production
// line's sequence, channel lifecycles, start-up orders and peer failures,
// through real sockets.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "secure_world_fixture.h"
#include "trusty/ipc_client.h"

namespace {

// Each test starts the processes it needs under its own scratch root, sends production numbered
// commands and compares the answer's word, status and data. Most requests go through call(); tests
// about channels hold a client handle and send raw bytes. Behaviour is steered through files:
// device files set the chip's state and a peer's script bends that peer's answers. State builds up
// within a test, so the order of its steps and rows counts, while nothing carries over to the next
// test.
typedef std::vector<uint8_t> bytes;

bytes text(const std::string& s) {
  return bytes(s.begin(), s.end());
}
// Low byte first, as status and numeric data travel: le(-1) is four 0xff bytes.
bytes le(int32_t v) {
  return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16),
          (uint8_t)(v >> 24)};
}

// Two digits make one byte, so hex(600, 'a') is 1200 digits, or 600 bytes of 0xaa.
std::string hex(size_t n, char c) {
  return std::string(2 * n, c);
}

const char kProductionPort[] = "com.android.trusty.production";

// The rows form one history of one chip and can't be reordered. Command 28 gives 3 while the chip
// is fresh and 0 once the lifecycle file reads 5; command 24 gives 3, then 0, then 5 on the
// repeat.
TEST_F(SecureWorld, ProductionLineSequence) {
  start_all();
  const bytes kce = text("KCE-SECRET-16BYT");
  // `before` changes the device files just ahead of the call, and nullptr leaves them as the last
  // row did. It is a plain function pointer, so a lambda there can't capture and gets the fixture
  // as its argument.
  struct step {
    const char* what;
    void (*before)(SecureWorld*);
    uint32_t cmd;
    bytes payload;
    int32_t status;
    bytes data;
  } steps[] = {
      {"fresh chip is not secure", nullptr, 32, {}, 0, {0}},
      {"no RPMB key before the HUK", nullptr, 24, kce, 3, {}},
      {"no ROTPK before the HUK", nullptr, 28, {}, 3, {}},
      {"chip turns secure",
       [](SecureWorld* w) { w->write_file("/dev/efuse/lcs", "5\n"); },
       32,
       {},
       0,
       {1}},
      {"program the ROTPK", nullptr, 28, {}, 0, {}},
      {"read it back", nullptr, 30, {}, 0, bytes(32, 'R')},
      {"KCE and the RPMB key", nullptr, 24, kce, 0,
       text("RPMB-KEY-0123456789abcdef-SECRET")},
      {"KCE cannot be written twice", nullptr, 24, kce, 5, {}},
      {"key programmed: no key",
       [](SecureWorld* w) { w->write_file("/dev/rpmb/key_programmed", "1"); },
       24,
       {},
       0,
       {6}},
      {"no keybox yet", nullptr, 44, {}, 0, {0}},
      {"send the keybox", nullptr, 34, text("KEYBOX-SECRET"), 0, {}},
      {"keybox present", nullptr, 44, {}, 0, {1}},
      {"lumivex send", nullptr, 42, {}, 0, {}},
      {"lumivex check", nullptr, 46, {}, 0, {1}},
      {"check soter before generation", nullptr, 40, {}, 0, le(-1)},
      {"IFAA key blob", nullptr, 10, text("IFAA-BLOB-SECRET"), 0, {}},
      {"image-version init", nullptr, 36, {}, 0, {}},
      {"unknown command", nullptr, 48, {}, -27, {}},
      {"system close", nullptr, 26, {}, 0, {}},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.before) s.before(this);
    answer_t a = call(s.cmd, s.payload);
    // Below 8 bytes call() leaves word, status and data at zero, so comparing them would say
    // nothing about production.
    ASSERT_GE(a.rc, 8);
    // An answer repeats the command with bit 0 set: 32 comes back as 33.
    EXPECT_EQ(a.word, s.cmd | 1);
    EXPECT_EQ(a.status, s.status);
    EXPECT_EQ(a.data, s.data);
  }
  // Soter: 16-byte id and the fake's 270-byte key.
  const bytes id = text("DEVICE-ID-16BYTE");
  answer_t soter = call(12, id);
  EXPECT_EQ(soter.status, 0);
  // 16 + 270 = 286. This has to stop the test on failure, because the next check reads the first
  // 16 bytes.
  ASSERT_EQ(soter.data.size(), 286u);
  EXPECT_EQ(bytes(soter.data.begin(), soter.data.begin() + 16), id);
  // The same command answered -1 in the table; the key made by command 12 turns that into 0.
  EXPECT_EQ(call(40).data, le(0));

  // Three KCE writes were sent but two are journalled: the one refused with 3 never reached the
  // fuses, while the repeat answered with 5 did. The early ROTPK request left no line either.
  EXPECT_EQ(read_file("/dev/efuse/journal"),
            "write rotpk arg=0000\nwrite kce len=16\nwrite kce len=16\n");
  EXPECT_NE(read_file("/host/secure-world/ifaa.journal").find("blob 16 bytes"),
            std::string::npos);
  EXPECT_EQ(read_file("/host/secure-world/keymaster.journal").find("KEYBOX"),
            std::string::npos);
  // Holds both stdout and stderr of production, since spawn() sends them to one file.
  std::string log = read_file("/host/secure-world/production.log");
  for (const char* secret :
       {"KCE-SECRET", "RPMB-KEY", "KEYBOX-SECRET", "IFAA-BLOB"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(SecureWorld, ShortRequestClosesOnlyItsChannel) {
  start_all();
  ipc::handle_t h = ipc_client_open(kProductionPort, 10000);
  ASSERT_GT(h, 0);
  // One byte short of the 8-byte header. The first byte, 0x1a, is command 26, which succeeds below
  // at full length, so only the length can be the reason for the closed channel.
  ASSERT_EQ(ipc_client_send(h, "\x1a\0\0\0\0\0\0", 7, 10000), 7);
  uint8_t buf[64];
  EXPECT_EQ(ipc_client_recv(h, buf, sizeof(buf), 10000),
            ipc::ERR_CHANNEL_CLOSED);
  ipc::close(h);
  EXPECT_EQ(call(26).rc, 8);
}

TEST_F(SecureWorld, RequestsUpToThePortBufferAreServed) {
  start_all();
  // The 8 header bytes count towards the limit: 8 + 4088 = 4096 just fits, and the 4097 bytes
  // below are one too many.
  EXPECT_EQ(call(26, bytes(4096 - 8, 0xAB)).rc, 8);
  ipc::handle_t h = ipc_client_open(kProductionPort, 10000);
  ASSERT_GT(h, 0);
  std::vector<uint8_t> too_big(4097, 0);
  too_big[0] = 26;
  // The send itself reports the error, so there is no answer to wait for.
  EXPECT_EQ(ipc_client_send(h, too_big.data(), too_big.size(), 10000),
            ipc::ERR_TOO_BIG);
  ipc::close(h);
}

TEST_F(SecureWorld, TwoRequestsOnOneChannelAreAnsweredInOrder) {
  start_all();
  ipc::handle_t h = ipc_client_open(kProductionPort, 10000);
  ASSERT_GT(h, 0);
  // Command 46 answers with 9 bytes and the unknown 11 with 8, so a swapped order would show in
  // the lengths as well as the words.
  const uint8_t first[8] = {46, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t second[8] = {11, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(ipc_client_send(h, first, 8, 10000), 8);
  // One buffer on the port: the second send waits until the first is read.
  ASSERT_EQ(ipc_client_send(h, second, 8, 10000), 8);
  uint8_t buf[64];
  ASSERT_EQ(ipc_client_recv(h, buf, sizeof(buf), 10000), 9);
  EXPECT_EQ(buf[0], 47);
  ASSERT_EQ(ipc_client_recv(h, buf, sizeof(buf), 10000), 8);
  // Bit 0 of 11 is already set, so the word comes back unchanged. The status is -27, 0xffffffe5,
  // low byte first.
  EXPECT_EQ(bytes(buf, buf + 8), bytes({11, 0, 0, 0, 0xe5, 0xff, 0xff, 0xff}));
  ipc::close(h);
}

TEST_F(SecureWorld, ClientsThatHangUpEarlyLeaveThePortServing) {
  start_all();
  for (int i = 0; i < 20; i++) {
    ipc::handle_t h = ipc_client_open(kProductionPort, 10000);
    ASSERT_GT(h, 0);
    // Even rounds hang up without a request, odd ones with an answer still due.
    if (i % 2) {
      const uint8_t req[8] = {26, 0, 0, 0, 0, 0, 0, 0};
      ASSERT_EQ(ipc_client_send(h, req, 8, 10000), 8);
    }
    ipc::close(h);
  }
  answer_t a = call(46);
  EXPECT_EQ(a.rc, 9);
  EXPECT_EQ(a.data, bytes{1});
}

TEST_F(SecureWorld, SecureWorldClientsAreRefused) {
  start_all();
  const ipc::uuid_t ta = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // The identity belongs to this whole process, so it must be set back to the normal world before
  // call() can get through again.
  ipc::host_init(&ta, ipc::IPC_WORLD_SECURE);
  EXPECT_EQ(ipc_client_open(kProductionPort, 10000), ipc::ERR_CHANNEL_CLOSED);
  ipc::host_init(nullptr, ipc::IPC_WORLD_NORMAL);
  EXPECT_EQ(call(26).rc, 8);
}

TEST_F(SecureWorld, PortAppearsOnlyOnceTheKeymasterIsThere) {
  spawn("fake-ifaa");
  spawn("fake-imgversion");
  ASSERT_TRUE(port_up("com.zelq.trusty.ifaa.secure"));
  ASSERT_TRUE(port_up("com.zelqora.zelqimgversion"));
  spawn("production");
  // Proving an absence costs the full wait, hence 300 ms instead of the default 10 s.
  EXPECT_FALSE(port_up(kProductionPort, 300));
  spawn("fake-keymaster");
  // The production process started above is still the one running: it waits for the keymaster and
  // then opens its port without a restart.
  ASSERT_TRUE(port_up(kProductionPort));
  EXPECT_EQ(call(44).data, bytes{0});
  EXPECT_EQ(call(10, text("blob")).status, 0);
}

TEST_F(SecureWorld, IfaaMissingOrTooLateAtStartUp) {
  struct row {
    const char* what;
    const char* ifaa_script;  // nullptr: no IFAA process at all
  } rows[] = {{"absent", nullptr}, {"port 500 ms late", "port-delay-ms 500\n"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Production needs the keymaster before it opens its port, so only IFAA may be missing here.
    spawn("fake-keymaster");
    ASSERT_TRUE(port_up("com.android.trusty.keymaster.secure"));
    if (r.ifaa_script) {
      // Written before the spawn so that the delay is in place when the fake starts.
      write_file("/host/secure-world/ifaa.script", r.ifaa_script);
      spawn("fake-ifaa");
    }
    spawn("production");
    ASSERT_TRUE(port_up(kProductionPort));
    EXPECT_EQ(call(10, text("blob")).status, 12);
    if (r.ifaa_script) {
      // Waits until IFAA really listens; otherwise the second 12 could just mean that it was still
      // late.
      ASSERT_TRUE(port_up("com.zelq.trusty.ifaa.secure"));
      EXPECT_EQ(call(10, text("blob")).status, 12);  // never retried
    }
    // The next row spawns the same names, and children holds one pid per name. Stopping fake-ifaa
    // does nothing in the row that never started it.
    stop("production");
    stop("fake-keymaster");
    stop("fake-ifaa");
  }
}

TEST_F(SecureWorld, PeerFailuresBecomeStatuses) {
  start_all();
  std::string long_key = "answer 6 body " + hex(600, 'a') + "\n";
  // A script's body is hex bytes in order: 05000000 is a little-endian 5 and comes back as status
  // 5. Not every peer failure becomes an error: a hang-up during the keybox check reads as "no
  // keybox", status 0 with data 0.
  struct row {
    const char* what;
    const char* peer;
    std::string script;
    uint32_t cmd;
    bytes payload;
    int32_t status;
    bytes data;
  } rows[] = {
      {"keybox answer of 4 bytes",
       "keymaster",
       "answer 10 length 4\n",
       34,
       text("KB"),
       -2,
       {}},
      {"keybox answer without bit 0",
       "keymaster",
       "answer 10 word 0000000a\n",
       34,
       text("KB"),
       -2,
       {}},
      {"keybox refused",
       "keymaster",
       "answer 10 body 05000000\n",
       34,
       text("KB"),
       5,
       {}},
      {"check keybox hang-up",
       "keymaster",
       "answer 14 hangup\n",
       44,
       {},
       0,
       {0}},
      {"600-byte public key", "keymaster", long_key, 12, text("ID"), -15, {}},
      {"slow keymaster",
       "keymaster",
       "answer 4 delay-ms 200\n",
       40,
       {},
       0,
       le(0)},
      {"IFAA refuses",
       "ifaa",
       "answer 2 body 01000000\n",
       10,
       text("blob"),
       13,
       {}},
      {"IFAA answer of 4 bytes",
       "ifaa",
       "answer 2 length 4\n",
       10,
       text("blob"),
       12,
       {}},
      {"IFAA answer of 6 bytes",
       "ifaa",
       "answer 2 length 6\n",
       10,
       text("blob"),
       12,
       {}},
      {"invalid magic",
       "imgversion",
       "answer 6 body 000000000000000002000000\n",
       36,
       {},
       -100,
       {}},
      {"12-byte image-version answer",
       "imgversion",
       "answer 6 length 12\n",
       36,
       {},
       -7,
       {}},
      {"20-byte image-version answer",
       "imgversion",
       "answer 6 length 20\n",
       36,
       {},
       -20,
       {}},
      // Last: the IFAA channel is gone afterwards.
      {"IFAA hangs up", "ifaa", "answer 2 hangup\n", 10, text("blob"), 12, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    write_file(std::string("/host/secure-world/") + r.peer + ".script",
               r.script);
    answer_t a = call(r.cmd, r.payload);
    ASSERT_GE(a.rc, 8);
    EXPECT_EQ(a.status, r.status);
    EXPECT_EQ(a.data, r.data);
    // Emptied so that one row's fault doesn't reach the next, as the peers run on through the
    // whole table.
    write_file(std::string("/host/secure-world/") + r.peer + ".script", "");
  }
  // The IFAA application is gone for good; the rest still works.
  EXPECT_EQ(call(10, text("blob")).status, 13);
  EXPECT_EQ(call(46).data, bytes{1});
}

TEST_F(SecureWorld, KeymasterGoneAfterStartUp) {
  start_all();
  // stop() returns after the process was reaped, so the request below can't still be served by it.
  stop("fake-keymaster");
  answer_t a = call(34, text("KEYBOX"));
  ASSERT_GE(a.rc, 8);
  // Only the sign is checked; which negative code comes back is left open.
  EXPECT_LT(a.status, 0);
  EXPECT_EQ(call(26).rc, 8);
}

}  // namespace
