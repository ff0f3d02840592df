// The socket form of the host IPC layer, exercised inside one process: the
// same process serves a port and connects to it asynchronously, so every
// event rule can be observed without threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ipc_test_root.h"
#include "platform/phone_root.h"
#include "trusty/ipc.h"

namespace {

using namespace std::string_literals;

constexpr uint32_t kWatchdogMs = 5000;
const ipc::uuid_t kTaUuid = {
    0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

class IpcSocket : public ::testing::Test {
 protected:
  scratch_root root;
  void SetUp() override {
    ASSERT_FALSE(root.dir.empty());
    ASSERT_EQ(phone_root_use(root.dir.c_str()), 0);
    ipc::host_init(&kTaUuid, ipc::IPC_WORLD_SECURE);
  }
  void TearDown() override {
    for (ipc::handle_t h = 1; h <= 64; h++) ipc::close(h);
  }

  // Waits on everything until `h` reports an event with one of `bits`;
  // accepts pending connections of `port` on the way.
  uint32_t pump_until(ipc::handle_t h, uint32_t bits, ipc::handle_t port = 0,
                      ipc::handle_t* accepted = nullptr) {
    for (int i = 0; i < 100; i++) {
      ipc::uevent_t ev;
      if (ipc::wait_any(&ev, kWatchdogMs) != 0) return 0;
      if (ev.handle == port && (ev.event & ipc::IPC_HANDLE_POLL_READY)) {
        ipc::handle_t c = ipc::accept(port, nullptr);
        if (accepted) *accepted = c;
      }
      if (ev.handle == h && (ev.event & bits)) return ev.event;
    }
    return 0;
  }

  // A connected pair over a new port: client and server channel.
  void connect_pair(const char* name, uint32_t nbufs, size_t size,
                    ipc::handle_t* client, ipc::handle_t* server,
                    ipc::handle_t* port_out = nullptr) {
    ipc::handle_t port =
        ipc::port_create(name, nbufs, size, ipc::IPC_PORT_ALLOW_TA_CONNECT);
    ASSERT_GT(port, 0);
    *client = ipc::connect(name, ipc::IPC_CONNECT_ASYNC);
    ASSERT_GT(*client, 0);
    *server = 0;
    ASSERT_TRUE(pump_until(*client, ipc::IPC_HANDLE_POLL_READY, port, server) &
                ipc::IPC_HANDLE_POLL_READY);
    ASSERT_GT(*server, 0);
    if (port_out) *port_out = port;
  }
};

long send_text(ipc::handle_t h, const std::string& text) {
  ipc::iovec_t iov = {const_cast<char*>(text.data()), text.size()};
  ipc::ipc_msg_t msg = {1, &iov, 0, nullptr};
  return ipc::send_msg(h, &msg);
}

// Takes, reads and releases one message.
std::string take_text(ipc::handle_t h) {
  ipc::ipc_msg_info_t info;
  if (ipc::get_msg(h, &info) != 0) return "<none>";
  std::string out(info.len, '\0');
  ipc::iovec_t iov = {&out[0], out.size()};
  ipc::ipc_msg_t msg = {1, &iov, 0, nullptr};
  ipc::read_msg(h, info.id, 0, &msg);
  ipc::put_msg(h, info.id);
  return out;
}

TEST_F(IpcSocket, PortFlagsDecideWhoMayConnect) {
  struct row {
    uint32_t flags;
    ipc::world_t world;
    bool accepted;
  } rows[] = {
      {ipc::IPC_PORT_ALLOW_NS_CONNECT, ipc::IPC_WORLD_NORMAL, true},
      {ipc::IPC_PORT_ALLOW_NS_CONNECT, ipc::IPC_WORLD_SECURE, false},
      {ipc::IPC_PORT_ALLOW_TA_CONNECT, ipc::IPC_WORLD_SECURE, true},
      {ipc::IPC_PORT_ALLOW_TA_CONNECT, ipc::IPC_WORLD_NORMAL, false},
      {ipc::IPC_PORT_ALLOW_TA_CONNECT | ipc::IPC_PORT_ALLOW_NS_CONNECT,
       ipc::IPC_WORLD_NORMAL, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << "flags " << r.flags << " world " << r.world);
    ipc::host_init(&kTaUuid, r.world);
    ipc::handle_t port = ipc::port_create("flags.port", 1, 64, r.flags);
    ASSERT_GT(port, 0);
    ipc::handle_t client = ipc::connect("flags.port", ipc::IPC_CONNECT_ASYNC);
    ASSERT_GT(client, 0);
    ipc::handle_t server = 0;
    uint32_t ev = pump_until(
        client, ipc::IPC_HANDLE_POLL_READY | ipc::IPC_HANDLE_POLL_HUP, port,
        &server);
    if (r.accepted) {
      EXPECT_EQ(ev, ipc::IPC_HANDLE_POLL_READY);
      EXPECT_GT(server, 0);
    } else {
      EXPECT_EQ(ev, ipc::IPC_HANDLE_POLL_HUP);
      EXPECT_EQ(server, 0);
      EXPECT_EQ(send_text(client, "x"), ipc::ERR_CHANNEL_CLOSED);
    }
    ipc::close(client);
    if (server > 0) ipc::close(server);
    ipc::close(port);
  }
}

TEST_F(IpcSocket, AcceptReportsThePeerUuidAndZeroForTheNormalWorld) {
  for (ipc::world_t world : {ipc::IPC_WORLD_SECURE, ipc::IPC_WORLD_NORMAL}) {
    ipc::host_init(&kTaUuid, world);
    ipc::handle_t port = ipc::port_create(
        "uuid.port", 1, 64,
        ipc::IPC_PORT_ALLOW_TA_CONNECT | ipc::IPC_PORT_ALLOW_NS_CONNECT);
    ASSERT_GT(port, 0);
    ipc::handle_t client = ipc::connect("uuid.port", ipc::IPC_CONNECT_ASYNC);
    ipc::uevent_t ev;
    ASSERT_EQ(ipc::wait(port, &ev, kWatchdogMs), 0);
    ipc::uuid_t peer;
    memset(&peer, 0xAA, sizeof(peer));
    ipc::handle_t server = ipc::accept(port, &peer);
    ASSERT_GT(server, 0);
    ipc::uuid_t zero = {};
    EXPECT_EQ(memcmp(&peer, world == ipc::IPC_WORLD_SECURE ? &kTaUuid : &zero,
                     sizeof(peer)),
              0);
    ipc::close(client);
    ipc::close(server);
    ipc::close(port);
  }
}

TEST_F(IpcSocket, MessageEventStaysSetWhileMessagesWait) {
  ipc::handle_t client, server;
  connect_pair("level.port", 2, 64, &client, &server);
  ASSERT_EQ(send_text(client, "one"), 3);
  ASSERT_EQ(send_text(client, "two"), 3);
  ipc::uevent_t ev;
  ASSERT_EQ(ipc::wait(server, &ev, kWatchdogMs), 0);
  EXPECT_EQ(ev.event, ipc::IPC_HANDLE_POLL_MSG);
  EXPECT_EQ(take_text(server), "one");
  ASSERT_EQ(ipc::wait(server, &ev, kWatchdogMs), 0);
  EXPECT_EQ(ev.event, ipc::IPC_HANDLE_POLL_MSG);
  EXPECT_EQ(take_text(server), "two");
  EXPECT_EQ(ipc::wait(server, &ev, 0), ipc::ERR_TIMED_OUT);
}

TEST_F(IpcSocket, MessagesSentBeforeAHangUpStayReadable) {
  ipc::handle_t client, server;
  connect_pair("hup.port", 2, 64, &client, &server);
  ASSERT_EQ(send_text(client, "last words"), 10);
  ipc::close(client);
  ipc::uevent_t ev;
  ASSERT_EQ(ipc::wait(server, &ev, kWatchdogMs), 0);
  EXPECT_EQ(ev.event, ipc::IPC_HANDLE_POLL_MSG | ipc::IPC_HANDLE_POLL_HUP);
  EXPECT_EQ(take_text(server), "last words");
  ASSERT_EQ(ipc::wait(server, &ev, kWatchdogMs), 0);
  EXPECT_EQ(ev.event, ipc::IPC_HANDLE_POLL_HUP);
  EXPECT_EQ(send_text(server, "anyone?"), ipc::ERR_CHANNEL_CLOSED);
  ipc::ipc_msg_info_t info;
  EXPECT_EQ(ipc::get_msg(server, &info), ipc::ERR_NO_MSG);
}

TEST_F(IpcSocket, AFullQueueRefusesThenUnblocksOnRelease) {
  ipc::handle_t client, server;
  connect_pair("credit.port", 1, 64, &client, &server);
  ASSERT_EQ(send_text(client, "first"), 5);
  EXPECT_EQ(send_text(client, "second"), ipc::ERR_NOT_ENOUGH_BUFFER);
  ipc::uevent_t ev;
  EXPECT_EQ(ipc::wait(client, &ev, 0), ipc::ERR_TIMED_OUT);
  EXPECT_EQ(take_text(server), "first");
  ASSERT_EQ(ipc::wait(client, &ev, kWatchdogMs), 0);
  EXPECT_EQ(ev.event, ipc::IPC_HANDLE_POLL_SEND_UNBLOCKED);
  // Reported once.
  EXPECT_EQ(ipc::wait(client, &ev, 0), ipc::ERR_TIMED_OUT);
  EXPECT_EQ(send_text(client, "second"), 6);
  EXPECT_EQ(take_text(server), "second");
}

// Credits for released slots may travel later than the release, but a
// sender that has run out is unblocked by the releases made already, or
// else by the next one, whatever the queue's size.
TEST_F(IpcSocket, ASenderOutOfCreditsUnblocksOnceASlotWasReleased) {
  struct row {
    uint32_t slots;
    uint32_t released_early;  // taken and released before the sender ran out
  } rows[] = {{1, 0}, {2, 0}, {8, 0}, {8, 3}, {16, 1}, {16, 7}};
  int round = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.slots << " slots, " << r.released_early
                                    << " released early");
    std::string name = "credits" + std::to_string(round++) + ".port";
    ipc::handle_t client, server, port;
    connect_pair(name.c_str(), r.slots, 64, &client, &server, &port);
    uint32_t sent = 0;
    for (; sent < r.released_early; sent++)
      ASSERT_EQ(send_text(client, "m"), 1);
    ipc::uevent_t ev;
    for (uint32_t i = 0; i < r.released_early; i++) {
      ASSERT_EQ(ipc::wait(server, &ev, kWatchdogMs), 0);
      EXPECT_EQ(take_text(server), "m");
    }
    long rc;
    while ((rc = send_text(client, "m")) == 1) sent++;
    ASSERT_EQ(rc, ipc::ERR_NOT_ENOUGH_BUFFER);
    EXPECT_GE(sent, r.slots);
    EXPECT_LE(sent, r.slots + r.released_early);
    // The receiver only looks at its queue; it releases one more only when
    // it has released none yet.
    ASSERT_EQ(ipc::wait(server, &ev, kWatchdogMs), 0);
    EXPECT_TRUE(ev.event & ipc::IPC_HANDLE_POLL_MSG);
    if (r.released_early == 0) {
      EXPECT_EQ(take_text(server), "m");
    }
    ASSERT_EQ(ipc::wait(client, &ev, kWatchdogMs), 0);
    EXPECT_EQ(ev.event, ipc::IPC_HANDLE_POLL_SEND_UNBLOCKED);
    EXPECT_EQ(send_text(client, "m"), 1);
    ipc::close(client);
    ipc::close(server);
    ipc::close(port);
  }
}

// A released slot's credit may wait for the answer it can ride on, but
// never past the moment the receiver goes to sleep: a child process that
// takes the only message and then sleeps waiting on something else must
// still let the sender's next message in.
TEST_F(IpcSocket, AReceiverAsleepInAPollHasSentTheCreditsItOwes) {
  ipc::handle_t client, server, port;
  connect_pair("asleep.port", 1, 64, &client, &server, &port);
  ASSERT_EQ(send_text(client, "first"), 5);
  int taken[2];
  ASSERT_EQ(pipe(taken), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ipc::uevent_t ev;
    int ok = ipc::wait(server, &ev, kWatchdogMs) == 0 &&
             take_text(server) == "first";
    // The sender tries again only now, so no WANT of its came before the
    // release; nobody else connects, so this sleeps until it is killed.
    if (ok && write(taken[1], "t", 1) == 1)
      ipc::wait(port, &ev, ipc::INFINITE_TIME);
    _exit(1);
  }
  ::close(taken[1]);
  char t = 0;
  EXPECT_EQ(read(taken[0], &t, 1), 1);
  ::close(taken[0]);
  long rc;
  ipc::uevent_t ev;
  int waits = 0;
  while ((rc = send_text(client, "second")) == ipc::ERR_NOT_ENOUGH_BUFFER &&
         waits++ < 10) {
    if (ipc::wait(client, &ev, kWatchdogMs) != 0) break;
  }
  EXPECT_EQ(rc, 6);
  // The child either sleeps (killed here) or ended early with a fault.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_FALSE(WIFEXITED(status)) << "child ended with " << WEXITSTATUS(status);
}

TEST_F(IpcSocket, MessagesOverThePortSizeAreRefused) {
  ipc::handle_t client, server;
  connect_pair("size.port", 2, 16, &client, &server);
  EXPECT_EQ(send_text(client, std::string(17, 'x')), ipc::ERR_TOO_BIG);
  EXPECT_EQ(send_text(client, std::string(16, 'x')), 16);
  // The other way the client's own queue (4096-byte messages) applies.
  EXPECT_EQ(send_text(server, std::string(4096, 'y')), 4096);
  EXPECT_EQ(send_text(server, std::string(4097, 'y')), ipc::ERR_TOO_BIG);
}

TEST_F(IpcSocket, WaitTimesOutOnAQuietChannel) {
  ipc::handle_t client, server;
  connect_pair("quiet.port", 1, 16, &client, &server);
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  ipc::uevent_t ev;
  EXPECT_EQ(ipc::wait(server, &ev, 100), ipc::ERR_TIMED_OUT);
  clock_gettime(CLOCK_MONOTONIC, &b);
  long ms = (b.tv_sec - a.tv_sec) * 1000 + (b.tv_nsec - a.tv_nsec) / 1000000;
  EXPECT_GE(ms, 99);
}

TEST_F(IpcSocket, WaitForPortConnectsOnceThePortAppears) {
  EXPECT_EQ(ipc::connect("late.port", ipc::IPC_CONNECT_ASYNC),
            ipc::ERR_NOT_FOUND);
  ipc::handle_t client = ipc::connect(
      "late.port", ipc::IPC_CONNECT_ASYNC | ipc::IPC_CONNECT_WAIT_FOR_PORT);
  ASSERT_GT(client, 0);
  ipc::uevent_t ev;
  EXPECT_EQ(ipc::wait(client, &ev, 0), ipc::ERR_TIMED_OUT);
  ipc::handle_t port =
      ipc::port_create("late.port", 1, 16, ipc::IPC_PORT_ALLOW_TA_CONNECT);
  ASSERT_GT(port, 0);
  ipc::handle_t server = 0;
  EXPECT_EQ(pump_until(client, ipc::IPC_HANDLE_POLL_READY, port, &server),
            ipc::IPC_HANDLE_POLL_READY);
  EXPECT_GT(server, 0);
  // READY is reported once.
  EXPECT_EQ(ipc::wait(client, &ev, 0), ipc::ERR_TIMED_OUT);
}

TEST_F(IpcSocket, ReadMsgHonoursOffsetAndSegmentBounds) {
  ipc::handle_t client, server;
  connect_pair("read.port", 1, 64, &client, &server);
  ASSERT_EQ(send_text(client, "0123456789"), 10);
  ipc::uevent_t ev;
  ASSERT_EQ(ipc::wait(server, &ev, kWatchdogMs), 0);
  ipc::ipc_msg_info_t info;
  ASSERT_EQ(ipc::get_msg(server, &info), 0);
  ASSERT_EQ(info.len, 10u);
  struct row {
    uint32_t offset;
    size_t seg1, seg2;
    long result;
    const char* text;
  } rows[] = {
      {0, 4, 6, 10, "0123456789"},
      {4, 3, 2, 5, "45678"},
      {8, 3, 3, 2, "89"},
      {10, 3, 3, 0, ""},
      {11, 3, 3, ipc::ERR_INVALID_ARGS, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.offset);
    char a[16] = {}, b[16] = {};
    ipc::iovec_t iov[2] = {{a, r.seg1}, {b, r.seg2}};
    ipc::ipc_msg_t msg = {2, iov, 0, nullptr};
    long n = ipc::read_msg(server, info.id, r.offset, &msg);
    EXPECT_EQ(n, r.result);
    if (n >= 0) {
      EXPECT_EQ(std::string(a) + b, r.text);
    }
  }
  EXPECT_EQ(ipc::put_msg(server, info.id), 0);
  char a[4];
  ipc::iovec_t iov = {a, sizeof(a)};
  ipc::ipc_msg_t msg = {1, &iov, 0, nullptr};
  EXPECT_EQ(ipc::read_msg(server, info.id, 0, &msg), ipc::ERR_INVALID_ARGS);
}

TEST_F(IpcSocket, HandlesArePositiveAndReusedLowestFirst) {
  ipc::handle_t a =
      ipc::port_create("a.port", 1, 16, ipc::IPC_PORT_ALLOW_TA_CONNECT);
  ipc::handle_t b =
      ipc::port_create("b.port", 1, 16, ipc::IPC_PORT_ALLOW_TA_CONNECT);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, a);
  ASSERT_EQ(ipc::close(a), 0);
  ipc::handle_t c =
      ipc::port_create("c.port", 1, 16, ipc::IPC_PORT_ALLOW_TA_CONNECT);
  EXPECT_EQ(c, a);
  for (ipc::handle_t bad : {0, -15, a + 100}) {
    EXPECT_EQ(ipc::close(bad), ipc::ERR_BAD_HANDLE);
    EXPECT_EQ(send_text(bad, "x"), ipc::ERR_BAD_HANDLE);
  }
}

TEST_F(IpcSocket, EventsCarryTheHandlesCookie) {
  ipc::handle_t client, server;
  connect_pair("cookie.port", 1, 16, &client, &server);
  int marker;
  ASSERT_EQ(ipc::set_cookie(server, &marker), 0);
  ASSERT_EQ(send_text(client, "hi"), 2);
  ipc::uevent_t ev;
  ASSERT_EQ(ipc::wait_any(&ev, kWatchdogMs), 0);
  EXPECT_EQ(ev.handle, server);
  EXPECT_EQ(ev.cookie, &marker);
}

TEST_F(IpcSocket, APortNameIsServedOnceAndFreedOnClose) {
  ipc::handle_t p =
      ipc::port_create("once.port", 1, 16, ipc::IPC_PORT_ALLOW_TA_CONNECT);
  ASSERT_GT(p, 0);
  EXPECT_EQ(
      ipc::port_create("once.port", 1, 16, ipc::IPC_PORT_ALLOW_TA_CONNECT),
      ipc::ERR_ALREADY_EXISTS);
  ipc::close(p);
  EXPECT_EQ(ipc::connect("once.port", ipc::IPC_CONNECT_ASYNC),
            ipc::ERR_NOT_FOUND);
  ipc::handle_t again =
      ipc::port_create("once.port", 1, 16, ipc::IPC_PORT_ALLOW_TA_CONNECT);
  EXPECT_GT(again, 0);
}

TEST_F(IpcSocket, BadPortNamesAndSizesAreRefused) {
  std::string long_name(65, 'n');
  for (const std::string& name : {""s, "a/b"s, ".."s, long_name}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ipc::port_create(name.c_str(), 1, 16, 1), ipc::ERR_INVALID_ARGS);
    EXPECT_EQ(ipc::connect(name.c_str(), 0), ipc::ERR_INVALID_ARGS);
  }
  EXPECT_EQ(ipc::port_create("ok", 0, 16, 1), ipc::ERR_INVALID_ARGS);
  EXPECT_EQ(ipc::port_create("ok", 1, 0, 1), ipc::ERR_INVALID_ARGS);
}

TEST_F(IpcSocket, ClosingAPortHangsUpItsWaitingClients) {
  ipc::handle_t port =
      ipc::port_create("gone.port", 1, 16, ipc::IPC_PORT_ALLOW_TA_CONNECT);
  ipc::handle_t client = ipc::connect("gone.port", ipc::IPC_CONNECT_ASYNC);
  ASSERT_GT(client, 0);
  ipc::uevent_t ev;
  ASSERT_EQ(ipc::wait(port, &ev, kWatchdogMs), 0);  // the client is pending
  ipc::close(port);
  ASSERT_EQ(ipc::wait(client, &ev, kWatchdogMs), 0);
  EXPECT_EQ(ev.event, ipc::IPC_HANDLE_POLL_HUP);
}

TEST_F(IpcSocket, WaitAnyWithoutHandlesFails) {
  ipc::uevent_t ev;
  EXPECT_LT(ipc::wait_any(&ev, 0), 0);
  EXPECT_NE(ipc::wait_any(&ev, 0), ipc::ERR_TIMED_OUT);
}

}  // namespace

namespace {

// A root deeper than a socket address allows works from inside the root,
// where every program of the simulated phone runs.
TEST_F(IpcSocket, PortsWorkUnderADeepRootFromInsideIt) {
  std::string deep = root.dir + "/" + std::string(100, 'd');
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((deep + "/dev").c_str(), 0755), 0);
  ASSERT_EQ(phone_root_use(deep.c_str()), 0);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  EXPECT_EQ(
      ipc::port_create("deep.port", 1, 16, ipc::IPC_PORT_ALLOW_TA_CONNECT),
      ipc::ERR_INVALID_ARGS);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  ipc::handle_t client, server;
  connect_pair("deep.port", 1, 16, &client, &server);
  EXPECT_EQ(send_text(client, "deep"), 4);
  EXPECT_EQ(take_text(server), "deep");
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace

#include <sys/socket.h>
#include <sys/un.h>

namespace {

// A peer that speaks the wire format by hand, to break its rules.
int raw_connect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  memcpy(a.sun_path, path.c_str(), path.size());
  if (::connect(fd, (sockaddr*)&a, sizeof(a)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<uint8_t> hello(uint8_t version) {
  std::vector<uint8_t> h = {1, version, 0};
  h.resize(19, 0);
  const uint32_t bufs = 8, size = 4096;
  h.insert(h.end(), (const uint8_t*)&bufs, (const uint8_t*)&bufs + 4);
  h.insert(h.end(), (const uint8_t*)&size, (const uint8_t*)&size + 4);
  return h;
}

TEST_F(IpcSocket, BrokenHellosNeverReachAccept) {
  ipc::handle_t port =
      ipc::port_create("raw.port", 1, 16, ipc::IPC_PORT_ALLOW_TA_CONNECT);
  ASSERT_GT(port, 0);
  std::vector<std::vector<uint8_t>> hellos = {hello(2), {1, 1, 0}, {4, 'x'}};
  for (const auto& h : hellos) {
    int fd = raw_connect(root.dir + "/dev/trusty/raw.port");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, h.data(), h.size(), 0), (ssize_t)h.size());
    ipc::uevent_t ev;
    EXPECT_EQ(ipc::wait(port, &ev, 50), ipc::ERR_TIMED_OUT);
    char c;
    EXPECT_EQ(recv(fd, &c, 1, 0), 0);  // dropped: end of file
    ::close(fd);
  }
}

TEST_F(IpcSocket, APeerOverItsCreditsRaisesError) {
  ipc::handle_t port =
      ipc::port_create("raw.port", 1, 16, ipc::IPC_PORT_ALLOW_TA_CONNECT);
  int fd = raw_connect(root.dir + "/dev/trusty/raw.port");
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> h = hello(1);
  ASSERT_EQ(send(fd, h.data(), h.size(), 0), (ssize_t)h.size());
  ipc::uevent_t ev;
  ASSERT_EQ(ipc::wait(port, &ev, kWatchdogMs), 0);
  ipc::handle_t server = ipc::accept(port, nullptr);
  ASSERT_GT(server, 0);
  const uint8_t data[] = {4, 'a', 'b'};
  ASSERT_EQ(send(fd, data, sizeof(data), 0), 3);
  ASSERT_EQ(send(fd, data, sizeof(data), 0), 3);  // the port holds one message
  ASSERT_EQ(ipc::wait(server, &ev, kWatchdogMs), 0);
  EXPECT_EQ(ev.event, ipc::IPC_HANDLE_POLL_ERROR | ipc::IPC_HANDLE_POLL_MSG);
  EXPECT_EQ(take_text(server), "ab");
  ::close(fd);
}

}  // namespace
