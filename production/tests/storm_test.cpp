// The production application under a storm: a running production (the
// application's entry in a process of its own, with a reporter for its
// handle count and heap) and the fake peers, misbehaving in turns, take
// 10,000 malformed requests from clients that speak the transport's frames
// themselves: random command words and lengths (0 to 4,097 bytes), cut
// messages, broken greetings, requests on half-closed channels, clients
// that hang up before the answer or send over their credit, and bursts of
// clients up to the handle limit. Afterwards valid requests are answered as
// before, the IPC layer holds the handles of start-up again, LeakSanitizer
// finds no lost block, and no key material reached any log.
//
// PRODUCTION_STORM_REQUESTS sets another number of requests
// (scripts/fuzz.sh --storm).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ipc_frames.h"
#include "secure_world_fixture.h"

extern char** environ;

namespace {

typedef std::vector<uint8_t> bytes;

const char kPort[] = "com.android.trusty.production";
const uint32_t kCommands[] = {10, 12, 24, 26, 28, 30, 32,
                              34, 36, 40, 42, 44, 46};
const int kAnswerWaitMs = 10000;

// One client speaking the transport's frames itself, so that it can break
// every rule a well-behaved client keeps.
class RawClient {
 public:
  explicit RawClient(const std::string& socket_path) {
    fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof(a.sun_path), "%s", socket_path.c_str());
    if (fd_ >= 0 && connect(fd_, (sockaddr*)&a, sizeof(a)) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() { hang_up(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void hang_up() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void half_close() { shutdown(fd_, SHUT_WR); }

  bool send_frame(const bytes& frame) {
    return fd_ >= 0 && ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) ==
                           (ssize_t)frame.size();
  }
  // A normal-world HELLO offering a queue of `bufs` messages.
  bool send_hello(uint8_t world = ipc::IPC_WORLD_NORMAL, uint32_t bufs = 8) {
    ipc::hello_frame h = {};
    h.world = world;
    h.queue = {bufs, ipc::CLIENT_RECV_BUF_SIZE};
    bytes f(ipc::HELLO_SIZE);
    ipc::encode_hello(h, f.data());
    return send_frame(f);
  }
  // The next frame within `ms`: its bytes, or empty with *ended set on end
  // of file (or a failure), unset on time-out.
  bytes next(int ms, bool* ended) {
    *ended = false;
    if (fd_ < 0) {
      *ended = true;
      return {};
    }
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return {};
    bytes buf(ipc::MAX_RECV_BUF_SIZE + 1);
    ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
    if (n <= 0) {
      *ended = true;
      return {};
    }
    buf.resize((size_t)n);
    return buf;
  }
  // HELLO, then the ACCEPT (true) or a refusal or the end (false). A
  // silent port fails the test.
  bool greet() {
    if (!send_hello()) return false;
    bool ended;
    bytes f = next(kAnswerWaitMs, &ended);
    if (f.empty() && !ended) ADD_FAILURE() << "the port never answered";
    ipc::queue_size q;
    return ipc::decode_accept(f.data(), f.size(), &q) == 0;
  }
  // Sends one request (as one DATA frame).
  bool request(const bytes& msg) {
    bytes f(1, ipc::FRAME_DATA);
    f.insert(f.end(), msg.begin(), msg.end());
    return send_frame(f);
  }
  // The answer to the last request: the message of the next DATA frame
  // (a CREDIT on the way is taken), or empty once the channel ended.
  // A silent channel fails the test.
  bytes answer() {
    for (;;) {
      bool ended;
      bytes f = next(kAnswerWaitMs, &ended);
      if (ended) return {};
      if (f.empty()) {
        ADD_FAILURE() << "no answer and no hang-up within the wait";
        return {};
      }
      if (ipc::is_credit(f.data(), f.size())) continue;
      const uint8_t* data;
      size_t len;
      if (ipc::decode_data(f.data(), f.size(), &data, &len) != 0) {
        ADD_FAILURE() << "a frame of type " << (int)f[0] << " as an answer";
        return {};
      }
      send_frame(bytes(1, ipc::FRAME_CREDIT));  // the answer's slot is free
      return bytes(data, data + len);
    }
  }
  // Waits for the server's CREDIT of the last request (so another may go),
  // or for the end; false when the channel ended. Silence fails the test.
  bool wait_credit() {
    for (;;) {
      bool ended;
      bytes f = next(kAnswerWaitMs, &ended);
      if (ended) return false;
      if (f.empty()) {
        ADD_FAILURE() << "no credit and no hang-up within the wait";
        return false;
      }
      if (ipc::is_credit(f.data(), f.size())) return true;
    }
  }
  // Reads until the server hangs up; false when it stays silent.
  bool drain_to_end() {
    for (;;) {
      bool ended;
      bytes f = next(kAnswerWaitMs, &ended);
      if (ended) return true;
      if (f.empty()) return false;
    }
  }

 private:
  int fd_ = -1;
};

uint32_t le32(const bytes& b, size_t at) {
  uint32_t v;
  memcpy(&v, b.data() + at, 4);
  return v;
}

// What any answer must look like: the request's word with bit 0 set, a
// status, and data only when the status is 0.
void check_form(uint32_t cmd, const bytes& a) {
  if (a.empty()) return;  // the channel was closed instead
  ASSERT_GE(a.size(), 8u);
  EXPECT_EQ(le32(a, 0), cmd | 1);
  if (le32(a, 4) != 0) {
    EXPECT_EQ(a.size(), 8u) << "data with a failure";
  }
}

class ProductionStorm : public SecureWorld {
 protected:
  void TearDown() override {
    if (cmd_fd_ >= 0) close(cmd_fd_);
    if (answer_fd_ >= 0) close(answer_fd_);
    SecureWorld::TearDown();
  }

  // Starts production-under-storm with its two pipes at descriptors 3, 4.
  void start_production() {
    int cmd[2], ans[2];
    ASSERT_EQ(pipe2(cmd, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(ans, O_CLOEXEC), 0);
    std::string path = std::string(PHONE_BIN_DIR) + "/production-under-storm";
    std::string log = root + "/host/secure-world/production.log";
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
      if (strncmp(*e, "PHONE_ROOT=", 11) != 0) env.push_back(*e);
    env.push_back("PHONE_ROOT=" + root);
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_adddup2(&fa, cmd[0], 3);
    posix_spawn_file_actions_adddup2(&fa, ans[1], 4);
    char* argv[] = {&path[0], nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(cmd[0]);
    close(ans[1]);
    cmd_fd_ = cmd[1];
    answer_fd_ = ans[0];
    ASSERT_EQ(rc, 0) << path;
    children["production-under-storm"] = pid;
    ASSERT_TRUE(port_up(kPort));
  }

  // One command to the reporter and the number of its answer line, or
  // -100 when none came.
  int ask(char command, const char* word) {
    if (write(cmd_fd_, &command, 1) != 1) return -100;
    std::string line;
    for (;;) {
      pollfd p = {answer_fd_, POLLIN, 0};
      char c;
      if (poll(&p, 1, 30000) <= 0 || read(answer_fd_, &c, 1) != 1) return -100;
      if (c == '\n') break;
      line += c;
    }
    std::string head = std::string(word) + " ";
    if (line.compare(0, head.size(), head) != 0) return -100;
    return atoi(line.c_str() + head.size());
  }

  // True once the IPC layer holds `n` handles again (within 10 s).
  bool handles_back_to(int n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (ask('c', "handles") == n) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      usleep(2000);  // the loop closes what the storm left, in its turn
    }
  }

  std::string socket_path() const { return root + "/dev/trusty/" + kPort; }

  // Bytes no log text holds: each one 0x80 or above.
  bytes secret(size_t n) {
    bytes b(n);
    for (uint8_t& c : b) c = (uint8_t)(0x80 | (rng_() & 0x7f));
    if (n >= 8) secrets_.push_back(bytes(b.begin(), b.begin() + 8));
    return b;
  }
  bytes printable(size_t n) {
    bytes b(n);
    for (uint8_t& c : b) c = (uint8_t)(0x20 + rng_() % 95);
    return b;
  }
  size_t pick(size_t n) { return rng_() % n; }

  // A request of a random word (mostly a command) and length, its payload
  // secret for the commands that carry keys.
  bytes random_request(uint32_t* cmd) {
    *cmd = pick(8) ? kCommands[pick(13)] : (uint32_t)rng_();
    size_t len = pick(4) ? pick(64) : pick(4098);
    bool keys = *cmd == 34 || *cmd == 24 || *cmd == 10;
    bytes payload = keys ? secret(len) : printable(len);
    bytes msg(8, 0);
    memcpy(msg.data(), cmd, 4);
    uint32_t spare = (uint32_t)rng_();
    memcpy(msg.data() + 4, &spare, 4);
    msg.insert(msg.end(), payload.begin(), payload.end());
    return msg;
  }

  // The fakes' scripts for the next round: answers with other words, cut
  // or padded lengths, other bodies, delays, and hang-ups on the
  // connections a command opens for itself. Never no answer at all (the
  // application waits for its peers without a time-out), and never a
  // hang-up of the two connections kept from start-up (keybox and IFAA).
  void misbehave(int round) {
    static const char* const kKeymaster[] = {
        "",
        "answer 2 word 00000002\nanswer 4 length 2\n",
        "answer 6 body 00\nanswer 8 length 4000\nanswer 12 hangup\n",
        "answer 10 word 0000000a\nanswer 14 length 5\n",
        "answer 2 hangup\nanswer 10 body ffffffff\nanswer 6 delay-ms 5\n",
        "answer 14 word 00000010\nanswer 4 body 0500000000\n",
    };
    static const char* const kIfaa[] = {
        "",
        "answer 2 word 00000003\n",
        "answer 2 length 4\n",
        "answer 2 body ffffffff7f\n",
        "answer 2 length 4096\nanswer 2 delay-ms 3\n",
    };
    static const char* const kImgversion[] = {
        "",
        "answer 6 hangup\n",
        "answer 6 length 8\n",
        "answer 6 body 000000000000000002000000\n",
        "answer 6 word 00000007\nanswer 6 length 100\n",
    };
    write_script("keymaster", kKeymaster[round % 6]);
    write_script("ifaa", kIfaa[round % 5]);
    write_script("imgversion", kImgversion[round % 5]);
  }
  // Replaced whole, so that a fake never reads half a script.
  void write_script(const char* fake, const char* text) {
    std::string base = "/host/secure-world/" + std::string(fake) + ".script";
    write_file(base + ".new", text);
    ASSERT_EQ(rename((root + base + ".new").c_str(), (root + base).c_str()), 0);
  }

  // One client of the storm; returns the requests it sent.
  int one_client();
  // Up to `n` clients at once, each with a request; returns the requests.
  int burst(int n);

  std::mt19937 rng_{20240613};
  std::vector<bytes> secrets_;
  int cmd_fd_ = -1;
  int answer_fd_ = -1;
};

int ProductionStorm::one_client() {
  RawClient c(socket_path());
  if (!c.connected()) {
    ADD_FAILURE() << "the port refused a connection";
    return 0;
  }
  uint32_t cmd;
  switch (pick(9)) {
    case 0: {  // a broken greeting: short, another version, the wrong world
      static const bytes kBroken[] = {
          bytes{ipc::FRAME_HELLO},
          bytes{ipc::FRAME_HELLO, 9, 1, 0},
          bytes(ipc::HELLO_SIZE, 0),
          bytes{ipc::FRAME_DATA, 1, 2, 3},
      };
      if (pick(2))
        c.send_frame(kBroken[pick(4)]);
      else
        c.send_hello(pick(2) ? ipc::IPC_WORLD_SECURE : 7, pick(2) ? 8 : 0);
      EXPECT_TRUE(c.drain_to_end()) << "a broken greeting was kept";
      return 0;
    }
    case 1: {  // a cut message: fewer than the 8 header bytes
      if (!c.greet()) return 0;
      bytes msg = printable(pick(8));
      c.request(msg);
      EXPECT_TRUE(c.drain_to_end()) << "a cut request kept its channel";
      return 1;
    }
    case 2: {  // the request, then the client's half of the channel closed
      if (!c.greet()) return 0;
      bytes msg = random_request(&cmd);
      c.request(msg);
      c.half_close();
      check_form(cmd, c.answer());
      return 1;
    }
    case 3: {  // hung up before the answer
      if (!c.greet()) return 0;
      bytes msg = random_request(&cmd);
      c.request(msg);
      c.hang_up();
      return 1;
    }
    case 4: {  // over its credit: two requests at once
      if (!c.greet()) return 0;
      bytes a = random_request(&cmd), b = random_request(&cmd);
      c.request(a);
      c.request(b);
      // The second is refused when it finds the first's slot still taken,
      // and answered when the first was done by then.
      for (int answers = 0; answers < 2 && !c.answer().empty(); answers++) {
      }
      return 2;
    }
    case 5: {  // frames that are no request after the greeting
      if (!c.greet()) return 0;
      for (int i = 0; i < 4; i++) c.send_frame(bytes{ipc::FRAME_CREDIT});
      c.send_frame(bytes{(uint8_t)(6 + pick(250)), 1, 2});
      EXPECT_TRUE(c.drain_to_end()) << "a frame of no type kept its channel";
      return 1;
    }
    case 6:  // greeted and gone
      c.greet();
      return 0;
    default: {  // a few requests in a row, each after the server's credit
      if (!c.greet()) return 0;
      int sent = 0, n = 1 + (int)pick(4);
      for (int i = 0; i < n; i++) {
        bytes msg = random_request(&cmd);
        if (!c.request(msg)) break;
        sent++;
        bytes a = c.answer();
        check_form(cmd, a);
        if (a.empty() || !c.wait_credit()) break;
      }
      return sent;
    }
  }
}

int ProductionStorm::burst(int n) {
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < n; i++) {
    clients.emplace_back(new RawClient(socket_path()));
    clients.back()->send_hello();
  }
  // The port takes in what fits its handles and pending queue and hangs up
  // on the rest; those beyond the handles wait. Clients are taken in while
  // answers keep coming.
  std::vector<RawClient*> accepted;
  std::vector<RawClient*> waiting;
  for (auto& c : clients) waiting.push_back(c.get());
  while (!waiting.empty()) {
    std::vector<pollfd> fds;
    for (RawClient* c : waiting) fds.push_back({c->fd(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), 50) <= 0) break;
    std::vector<RawClient*> still;
    for (size_t i = 0; i < waiting.size(); i++) {
      if (fds[i].revents == 0) {
        still.push_back(waiting[i]);
        continue;
      }
      bool ended;
      bytes f = waiting[i]->next(0, &ended);
      ipc::queue_size q;
      if (ipc::decode_accept(f.data(), f.size(), &q) == 0)
        accepted.push_back(waiting[i]);
    }
    waiting.swap(still);
  }
  int sent = 0;
  for (RawClient* c : accepted) {
    uint32_t cmd;
    bytes msg = random_request(&cmd);
    if (c->request(msg)) sent++;
  }
  for (auto& c : clients) c->hang_up();
  return sent;
}

TEST_F(ProductionStorm, MalformedRequestsLeaveNoHandleBlockOrKeyBehind) {
  int requests = 10000;
  if (const char* n = getenv("PRODUCTION_STORM_REQUESTS")) requests = atoi(n);
  write_file("/dev/efuse/lcs", "5\n");
  spawn("fake-keymaster");
  spawn("fake-ifaa");
  spawn("fake-imgversion");
  ASSERT_TRUE(port_up("com.android.trusty.keymaster.secure"));
  ASSERT_TRUE(port_up("com.zelq.trusty.ifaa.secure"));
  ASSERT_TRUE(port_up("com.zelqora.zelqimgversion"));
  ASSERT_NO_FATAL_FAILURE(start_production());
  // The port, the keymaster connection and the IFAA channel, once the
  // probe's channel of start_production is closed too.
  const int start = 3;
  ASSERT_TRUE(handles_back_to(start));

  int sent = 0, round = 0;
  while (sent < requests && !HasFailure()) {
    if (sent / 500 >= round) {
      ASSERT_NO_FATAL_FAILURE(misbehave(round++));
    }
    sent += sent % 1000 < 2 ? burst(70) : one_client();
  }
  ASSERT_FALSE(HasFailure());
  misbehave(0);

  // Valid requests are answered as on a fresh start.
  struct valid {
    uint32_t cmd;
    bytes payload;
    int32_t status;
    bytes data;
  } checks[] = {
      {26, {}, 0, {}},  {46, {}, 0, {1}},        {42, secret(32), 0, {}},
      {32, {}, 0, {1}}, {34, secret(40), 0, {}}, {48, {}, -27, {}},
  };
  for (const valid& v : checks) {
    answer_t a = call(v.cmd, v.payload);
    EXPECT_EQ(a.word, v.cmd | 1) << v.cmd;
    EXPECT_EQ(a.status, v.status) << v.cmd;
    EXPECT_EQ(a.data, v.data) << v.cmd;
  }

  EXPECT_TRUE(handles_back_to(start));
  EXPECT_EQ(ask('q', "leaks"), 0)
      << read_file("/host/secure-world/production.log");

  // No key: not the RPMB key handed out, not a keybox, KCE or IFAA blob.
  std::vector<std::string> keys = {"RPMB-KEY-0123456789abcdef-SECRET"};
  static const char kHex[] = "0123456789abcdef";
  for (const bytes& s : secrets_) {
    keys.push_back(std::string(s.begin(), s.end()));
    std::string hex;
    for (uint8_t c : s) hex += {kHex[c >> 4], kHex[c & 15]};
    keys.push_back(hex);
  }
  for (const char* log :
       {"production", "fake-keymaster", "fake-ifaa", "fake-imgversion"}) {
    std::string text =
        read_file("/host/secure-world/" + std::string(log) + ".log");
    for (const std::string& k : keys)
      EXPECT_EQ(text.find(k), std::string::npos) << log << " holds a key";
  }
}

}  // namespace
