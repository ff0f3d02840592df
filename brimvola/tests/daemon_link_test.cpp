// The connection with the engineering daemon, against the scripted daemon:
// hello on every connection, the reply framing, reconnects after a close
// and a half-close, the retry without a daemon, an idle connection, a
// daemon that does not read, and an untrusted listener.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cutils/sockets.h>

#include <atomic>
#include <future>
#include <string>

#include "command_table.h"
#include "eng_daemon.h"
#include "link_runner.h"
#include "log_sink.h"
#include "platform/local_socket.h"
#include "scratch_root.h"

namespace {

const int kWatchdogMs = 10000;

// Handlers on the table's free slots.
enum {
  CMD_FAILS = 4,
  CMD_EMPTY = 14,
  CMD_SIX = 19,
  CMD_FULL = 20,
  CMD_TOO_LONG = 24,
  CMD_ECHO = 25,
  CMD_HOLD = 26,
};

int fails(unsigned char*, int, unsigned char*, int) {
  return -1;
}
int empty(unsigned char*, int, unsigned char*, int) {
  return 0;
}
int six(unsigned char*, int, unsigned char* rsp, int) {
  memcpy(rsp, "\x01\x02\x03\x04\x05\x06", 6);
  return 6;
}
int full(unsigned char*, int, unsigned char* rsp, int size) {
  for (int i = 0; i < size; i++) rsp[i] = (unsigned char)i;
  return size;
}
int too_long(unsigned char*, int, unsigned char*, int size) {
  return size + 1;
}
// The data length (BE16), then the first ten data bytes as received.
int echo(unsigned char* req, int len, unsigned char* rsp, int) {
  rsp[0] = (unsigned char)(len >> 8);
  rsp[1] = (unsigned char)len;
  memcpy(rsp + 2, req, 10);
  return 12;
}
// Blocks until the test lets it go, then answers 4 bytes.
std::promise<void>* g_hold_entered;
std::shared_future<void> g_hold_release;
int hold(unsigned char*, int, unsigned char* rsp, int) {
  g_hold_entered->set_value();
  g_hold_release.wait_for(std::chrono::seconds(10));
  memcpy(rsp, "held", 4);
  return 4;
}

class DaemonLink : public ::testing::Test {
 protected:
  void SetUp() override {
    test_table_clear();
    testRegisterFun(CMD_FAILS, fails);
    testRegisterFun(CMD_EMPTY, empty);
    testRegisterFun(CMD_SIX, six);
    testRegisterFun(CMD_FULL, full);
    testRegisterFun(CMD_TOO_LONG, too_long);
    testRegisterFun(CMD_ECHO, echo);
    testRegisterFun(CMD_HOLD, hold);
  }
  void TearDown() override { test_table_clear(); }

  // Listens and takes the server's first connection.
  void listen_and_accept(EngDaemon* d) {
    std::string why, hello;
    ASSERT_TRUE(d->listen(ENG_SOCKET_NAME, &why)) << why;
    ASSERT_TRUE(d->accept(kWatchdogMs, &hello));
    EXPECT_EQ(hello, "ImBrimvola");
  }

  ScratchRoot root_;
};

TEST_F(DaemonLink, RepliesAreTheCountThenThatManyBytes) {
  LinkRunner link;
  EngDaemon d;
  listen_and_accept(&d);
  std::string full_bytes;
  for (int i = 0; i < 2048; i++) full_bytes += (char)i;
  struct Case {
    int cmd;
    int count;
    std::string payload;
  } cases[] = {
      {CMD_FAILS, -1, ""},
      {CMD_EMPTY, 0, ""},
      {CMD_SIX, 6, "\x01\x02\x03\x04\x05\x06"},
      {CMD_FULL, 2048, full_bytes},
      {CMD_TOO_LONG, -1, ""},  // more than the reply area holds
      {0x20, -1, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(d.send_request((uint8_t)c.cmd, ""));
    // Read the count alone: it must be exactly these four bytes.
    unsigned char le[4];
    ASSERT_EQ(recv(d.connection_fd(), le, 4, MSG_WAITALL), 4) << c.cmd;
    int32_t count =
        (int32_t)(le[0] | le[1] << 8 | le[2] << 16 | (uint32_t)le[3] << 24);
    EXPECT_EQ(count, c.count) << c.cmd;
    if (c.count < 0) {
      EXPECT_EQ(memcmp(le, "\xff\xff\xff\xff", 4), 0);
    }
    std::string payload(c.payload.size(), '\0');
    if (!payload.empty()) {
      ASSERT_EQ(
          recv(d.connection_fd(), &payload[0], payload.size(), MSG_WAITALL),
          (ssize_t)payload.size());
    }
    EXPECT_EQ(payload, c.payload) << c.cmd;
  }
  // Nothing else followed any reply.
  EXPECT_EQ(d.drain(100), "");
}

TEST_F(DaemonLink, RequestsOfEightAnd2048BytesAndStaleBytesReadZero) {
  LinkRunner link;
  EngDaemon d;
  listen_and_accept(&d);
  EngReply r;
  ASSERT_TRUE(d.request(CMD_ECHO, "", kWatchdogMs, &r));
  EXPECT_EQ(r.payload, std::string("\x00\x00", 2) + std::string(10, '\0'));
  ASSERT_TRUE(d.request(CMD_ECHO, std::string(2040, 'x'), kWatchdogMs, &r));
  EXPECT_EQ(r.payload, std::string("\x07\xf8", 2) + std::string(10, 'x'));
  // After a long request, a short one's missing bytes read as 0.
  ASSERT_TRUE(d.request(CMD_ECHO, "ab", kWatchdogMs, &r));
  EXPECT_EQ(r.payload,
            std::string("\x00\x02", 2) + "ab" + std::string(8, '\0'));
  // Shorter than a header: -1, and the stream stays in step.
  ASSERT_TRUE(d.send_raw(std::string("\x01\x02\x03", 3)));
  ASSERT_TRUE(d.read_reply(kWatchdogMs, &r));
  EXPECT_EQ(r.count, -1);
  ASSERT_TRUE(d.request(CMD_SIX, "", kWatchdogMs, &r));
  EXPECT_EQ(r.count, 6);
}

TEST_F(DaemonLink, AClosedOrHalfClosedDaemonGetsANewConnectionAndHello) {
  LogSink log;
  LinkRunner link;
  EngDaemon d;
  listen_and_accept(&d);
  EngReply r;
  ASSERT_TRUE(d.request(CMD_SIX, "", kWatchdogMs, &r));

  d.close_connection();
  std::string hello;
  ASSERT_TRUE(d.accept(kWatchdogMs, &hello));
  EXPECT_EQ(hello, "ImBrimvola");
  ASSERT_TRUE(d.request(CMD_SIX, "", kWatchdogMs, &r));

  // A half-closed daemon shows no hang-up: the end of its stream ends the
  // connection, with no busy loop of empty reads.
  d.half_close();
  EXPECT_TRUE(d.wait_closed(kWatchdogMs));
  ASSERT_TRUE(d.accept(kWatchdogMs, &hello));
  EXPECT_EQ(hello, "ImBrimvola");
  EXPECT_LE(log.count("read 0 bytes"), 2);
  ASSERT_TRUE(d.request(CMD_SIX, "", kWatchdogMs, &r));
  EXPECT_EQ(r.count, 6);
}

TEST_F(DaemonLink, AnIdleConnectionStaysWithoutAnotherHello) {
  LogSink log;
  LinkWaits waits;
  waits.request_poll_ms = 20;
  LinkRunner link(waits);
  EngDaemon d;
  listen_and_accept(&d);
  ASSERT_TRUE(log.wait_for("poll() timeout: 20 ms", 5, kWatchdogMs));
  std::string hello;
  EXPECT_FALSE(d.accept(0, &hello));  // no second connection
  EngReply r;
  ASSERT_TRUE(d.request(CMD_SIX, "", kWatchdogMs, &r));
  EXPECT_EQ(r.count, 6);
}

int open_fds() {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir) != nullptr) n++;
  closedir(dir);
  return n;
}

TEST_F(DaemonLink, WithoutADaemonItRetriesWithoutGrowing) {
  LogSink log;
  LinkRunner link;
  ASSERT_TRUE(log.wait_for("error: sck = -1, errno = 111", 3, kWatchdogMs));
  int before = open_fds();
  ASSERT_TRUE(log.wait_for("error: sck = -1, errno = 111", 20, kWatchdogMs));
  EXPECT_LE(open_fds(), before + 1);
  // It connects as soon as a daemon listens.
  EngDaemon d;
  listen_and_accept(&d);
}

TEST_F(DaemonLink, ADaemonThatDoesNotReadLosesWholeRepliesOnly) {
  LogSink log;
  LinkWaits waits;
  waits.count_write_ms = 30;
  waits.payload_write_ms = 200;
  LinkRunner link(waits);
  EngDaemon d;
  listen_and_accept(&d);
  // Full replies pile up unread until one can no longer be written.
  int served = 0;
  while (!log.has("reply count 2048 dropped") && served < 1000) {
    ASSERT_TRUE(d.send_request(CMD_FULL, ""));
    served++;
    // Each reply's count is written whole or dropped whole.
    ASSERT_TRUE(
        log.wait_for_total({"write 4 bytes", "dropped"}, served, kWatchdogMs));
  }
  ASSERT_TRUE(log.has("reply count 2048 dropped"));
  EXPECT_FALSE(log.has("cut short"));
  // What did arrive is whole replies, in step.
  std::string got = d.drain(200);
  ASSERT_EQ(got.size() % 2052, 0u) << got.size();
  for (size_t at = 0; at < got.size(); at += 2052)
    EXPECT_EQ(got.compare(at, 4, std::string("\x00\x08\x00\x00", 4)), 0);
  EngReply r;
  ASSERT_TRUE(d.request(CMD_SIX, "", kWatchdogMs, &r));
  EXPECT_EQ(r.count, 6);
  EXPECT_EQ(r.payload, "\x01\x02\x03\x04\x05\x06");
}

TEST_F(DaemonLink, ADaemonGoneDuringAReplyNeitherEndsNorStopsTheServer) {
  std::promise<void> entered;
  std::promise<void> release;
  g_hold_entered = &entered;
  g_hold_release = release.get_future().share();
  LinkRunner link;
  EngDaemon d;
  listen_and_accept(&d);
  ASSERT_TRUE(d.send_request(CMD_HOLD, ""));
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)),
            std::future_status::ready);
  d.close_connection();  // the reply now goes to a closed socket
  release.set_value();
  std::string hello;
  ASSERT_TRUE(d.accept(kWatchdogMs, &hello));
  EngReply r;
  ASSERT_TRUE(d.request(CMD_SIX, "", kWatchdogMs, &r));
  EXPECT_EQ(r.count, 6);
}

TEST_F(DaemonLink, AListenerOfAnotherUserGetsNoHello) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  LogSink log;
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  const std::string name = phone_socket_name(ENG_SOCKET_NAME);
  pid_t child = fork();
  if (child == 0) {
    // A listener of an untrusted user: does the server say hello to it?
    char verdict = 'E';
    if (setresuid(65534, 65534, 65534) == 0) {
      int s = socket_local_server(
          name.c_str(), ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM);
      struct pollfd p = {s, POLLIN, 0};
      if (s >= 0 && poll(&p, 1, kWatchdogMs) == 1) {
        int c = accept(s, nullptr, nullptr);
        p = {c, POLLIN, 0};
        char buf[16];
        verdict = poll(&p, 1, kWatchdogMs) == 1 && read(c, buf, sizeof buf) > 0
                      ? 'H'
                      : 'N';
      }
    }
    if (write(result[1], &verdict, 1) != 1) _exit(2);
    _exit(0);
  }
  LinkRunner link;
  char verdict = 0;
  struct pollfd p = {result[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 3 * kWatchdogMs), 1);
  ASSERT_EQ(read(result[0], &verdict, 1), 1);
  EXPECT_EQ(verdict, 'N');
  EXPECT_TRUE(log.has("is not trusted"));
  int status;
  waitpid(child, &status, 0);
  close(result[0]);
  close(result[1]);
}

}  // namespace
