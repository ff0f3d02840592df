// The end-to-end fixture; see secure_world_fixture.h.
#include "secure_world_fixture.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/phone_root.h"
#include "trusty/ipc_client.h"

// Builds a scratch root under /tmp for each test and runs child processes that find it through
// PHONE_ROOT. SetUp has to come first, because spawn() and the file helpers build their paths from
// root. spawn() files each pid under its name, and stop() and TearDown work from that map. Tests
// steer the children with write_file() and question production with call().
extern char** environ;

namespace {

constexpr uint32_t kCallDeadlineMs = 10000;

// A non-zero return ends the nftw walk, so the first entry that can't be removed stops the
// clean-up.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path);
}

// Waits up to `ms` for child `pid` to end; true when it was reaped.
bool reap_within(pid_t pid, int ms) {
  // A pidfd turns readable when its process ends, so poll sleeps until then or until the time is
  // up.
  int fd = (int)syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    struct pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, ms);
    close(fd);
  }
  int status;
  // WNOHANG keeps the wait bounded: a child still running gives 0, not its pid, and so false.
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

void SecureWorld::SetUp() {
  // mkdtemp writes the final name into this array, so it can't be a pointer to a literal.
  char tmpl[] = "/tmp/pe2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  root = tmpl;
  // mkdir makes one level at a time, so parents stand before their children.
  for (const char* d :
       {"/dev", "/dev/trusty", "/dev/efuse", "/dev/rpmb", "/dev/hwkey",
        "/dev/hwkey/slots", "/host", "/host/secure-world"})
    mkdir((root + d).c_str(), 0755);
  write_file("/dev/efuse/lcs", "0\n");
  write_file("/dev/efuse/rotpk_source", std::string(32, 'R'));
  write_file("/dev/rpmb/key_programmed", "0\n");
  write_file("/dev/hwkey/slots/com.android.trusty.storage_auth.rpmb",
             "RPMB-KEY-0123456789abcdef-SECRET");
  // Points this process at the root; the children learn it from their environment.
  ASSERT_EQ(phone_root_use(root.c_str()), 0);
  ipc::host_init(nullptr, ipc::IPC_WORLD_NORMAL);
}

void SecureWorld::TearDown() {
  for (auto& kv : children) {
    kill(kv.second, SIGTERM);
    if (!reap_within(kv.second, 5000)) {
      kill(kv.second, SIGKILL);
      reap_within(kv.second, 5000);
    }
  }
  children.clear();
  // Runs after the children have been dealt with, as they write their logs in here. FTW_DEPTH
  // hands over a directory's contents before the directory, which remove() needs empty, and
  // FTW_PHYS keeps the walk from following links out of the root. An empty root means SetUp never
  // made one.
  if (!root.empty()) nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void SecureWorld::spawn(const std::string& name,
                        const std::vector<std::pair<int, int>>& fds) {
  std::string path = std::string(PHONE_BIN_DIR) + "/" + name;
  std::string log = root + "/host/secure-world/" + name + ".log";
  std::vector<std::string> env_store;
  // An inherited PHONE_ROOT is dropped, leaving the child one value to find.
  for (char** e = environ; *e; e++)
    if (strncmp(*e, "PHONE_ROOT=", 11) != 0) env_store.push_back(*e);
  env_store.push_back("PHONE_ROOT=" + root);
  std::vector<char*> envp;
  // Pointers are taken once env_store is complete, because a later push_back could move the
  // strings.
  for (auto& s : env_store) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // O_APPEND lets a second start under the same name add to the log of the first.
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The actions run in order: descriptor 1 must be the log before it is copied to 2.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  for (const auto& fd : fds)
    posix_spawn_file_actions_adddup2(&fa, fd.first, fd.second);
  char* argv[] = {&path[0], nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ASSERT_EQ(rc, 0) << path;
  children[name] = pid;
}

void SecureWorld::stop(const std::string& name) {
  auto it = children.find(name);
  if (it == children.end()) return;
  kill(it->second, SIGTERM);
  // A child that outlives the 5 s fails the test and stays in the map, so TearDown still finds it
  // and can send SIGKILL.
  ASSERT_TRUE(reap_within(it->second, 5000)) << name;
  children.erase(it);
}

bool SecureWorld::port_up(const char* port, uint32_t timeout_ms) {
  // The probe is a real connection, so the server sees a client that comes and leaves without a
  // request.
  ipc::handle_t h = ipc_client_open(port, timeout_ms);
  if (h > 0) ipc::close(h);
  return h > 0 || h == ipc::ERR_CHANNEL_CLOSED;  // a refusal means it listens
}

void SecureWorld::start_all() {
  spawn("fake-keymaster");
  spawn("fake-ifaa");
  spawn("fake-imgversion");
  ASSERT_TRUE(port_up("com.android.trusty.keymaster.secure"));
  ASSERT_TRUE(port_up("com.zelq.trusty.ifaa.secure"));
  ASSERT_TRUE(port_up("com.zelqora.zelqimgversion"));
  // Last, because production gives up on an IFAA port that comes too late and then answers its
  // command with 12 for the rest of the run.
  spawn("production");
  ASSERT_TRUE(port_up("com.android.trusty.production"));
}

answer_t SecureWorld::call(uint32_t cmd, const std::vector<uint8_t>& payload) {
  // Bytes 0 to 3 take the command, 4 to 7 stay zero, and the payload follows.
  std::vector<uint8_t> req(8, 0);
  memcpy(req.data(), &cmd, 4);
  req.insert(req.end(), payload.begin(), payload.end());
  std::vector<uint8_t> buf(4096);
  answer_t a{};
  a.rc = ipc_client_call("com.android.trusty.production", req.data(),
                         req.size(), buf.data(), buf.size(), kCallDeadlineMs);
  // Errors and short answers leave the other fields zero. With rc 9 data gets one byte, with rc 8
  // none.
  if (a.rc >= 8) {
    memcpy(&a.word, buf.data(), 4);
    memcpy(&a.status, buf.data() + 4, 4);
    a.data.assign(buf.begin() + 8, buf.begin() + a.rc);
  }
  return a;
}

void SecureWorld::write_file(const std::string& rel,
                             const std::string& content) {
  // The temporary stream is closed at the end of the statement, so the content is in the file
  // before the next request goes out.
  std::ofstream(root + rel, std::ios::binary | std::ios::trunc) << content;
}

std::string SecureWorld::read_file(const std::string& rel) {
  std::ifstream f(root + rel, std::ios::binary);
  std::stringstream s;
  // A file that can't be opened reads as an empty string.
  s << f.rdbuf();
  return s.str();
}
