// The fake supplicant's socket loop and script.
#include "fake_supplicant.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/phone_root.h"
#include "platform/root_files.h"

const char* const FakeSupplicant::kCapabilityCommand =
    "IFNAME=wlan0 GET_CAPABILITY channels";
const char* const FakeSupplicant::kScanResultsCommand =
    "IFNAME=wlan0 SCAN_RESULTS";

std::map<std::string, std::string> FakeSupplicant::default_replies() {
  return {
      {"PING", "PONG"},
      {"ATTACH", "OK\n"},
      {"DETACH", "OK\n"},
      {"IFNAME=wlan0 REMOVE_NETWORK all", "OK\n"},
      {"IFNAME=wlan0 SCAN", "OK\n"},
      {kCapabilityCommand,
       "Mode[G] Channels: 1 2 3 4 5 6 7 8 9 10 11 12 13\n"
       "Mode[A] Channels: 36 40 44 48 149 153 157 161 165\n"},
      {kScanResultsCommand,
       "bssid / frequency / signal level / flags / ssid\n"
       "a0:63:91:2c:11:01\t2412\t-41\t[WPA2-PSK-CCMP][ESS]\tfactory-line-2g\n"
       "a0:63:91:2c:11:02\t5180\t-52\t[WPA2-PSK-CCMP][ESS]\tfactory-line-5g\n"
       "f4:f2:6d:08:3a:7c\t2437\t-67\t[ESS]\tguest\n"},
  };
}

namespace {

// False, with *text untouched, when the file cannot be opened, so the caller can fall back to the
// stored replies.
bool read_root_file(const char* phone_file, std::string* text) {
  std::ifstream in(phone_path(phone_file), std::ios::binary);
  if (!in) return false;
  std::stringstream all;
  all << in.rdbuf();
  *text = all.str();
  return true;
}

}  // namespace

// The file is opened anew for each command, so a change to it shows in the next reply.
bool FakeSupplicant::reply_from_root_files(const std::string& command,
                                           std::string* reply) {
  if (command == kCapabilityCommand)
    return read_root_file("/host/wifi/capability", reply);
  if (command == kScanResultsCommand)
    return read_root_file("/host/wifi/scan_results", reply);
  return false;
}

FakeSupplicant::FakeSupplicant() : replies_(default_replies()) {}

FakeSupplicant::~FakeSupplicant() {
  stop();
}

bool FakeSupplicant::start(const std::string& host_path, std::string* why) {
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    *why = std::string("socket: ") + strerror(errno);
    return false;
  }
  // A socket file left at this path would make bind fail with an address-in-use error.
  phone_unlink(host_path.c_str());
  if (phone_bind_unix(fd_, host_path.c_str()) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0) {
    *why = "bind " + host_path + ": " + strerror(errno);
    // The reason is built before stop(), whose own system calls may change errno.
    stop();
    return false;
  }
  // From here on stop() removes the socket file; while path_ is empty it unlinks nothing.
  path_ = host_path;
  if (pthread_create(&thread_, NULL, serve_thread, this) != 0) {
    *why = "no thread";
    stop();
    return false;
  }
  // Set only once the thread exists, so stop() never joins a thread that was not created.
  running_ = true;
  return true;
}

// Works from any state: it also cleans up after a failed start(), and a second call finds nothing
// left to do.
void FakeSupplicant::stop() {
  if (running_) {
    char b = 'q';
    while (write(wake_[1], &b, 1) < 0 && errno == EINTR) {
    }
    // Joined before the descriptors are closed, so the thread cannot poll a closed or reused
    // number.
    pthread_join(thread_, NULL);
    running_ = false;
  }
  for (int* fd : {&fd_, &wake_[0], &wake_[1]})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
  if (!path_.empty()) phone_unlink(path_.c_str());
  path_.clear();
}

void FakeSupplicant::set_reply(const std::string& command,
                               const std::string& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[command] = reply;
  // A new reply also ends an earlier set_silent() for the same command.
  silent_.erase(command);
}

void FakeSupplicant::set_silent(const std::string& command) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Silence outranks both the reply source and the stored reply, which stays in replies_ unused
  // until set_reply() is called again.
  silent_[command] = true;
}

void FakeSupplicant::set_reply_source(
    std::function<bool(const std::string&, std::string*)> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  source_ = std::move(fn);
}

std::vector<std::string> FakeSupplicant::commands() {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

bool FakeSupplicant::wait_commands(size_t count,
                                   std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count is tested under the lock before any waiting, so commands that came before this call
  // count and no wakeup is missed.
  return arrived_.wait_for(lock, limit,
                           [&] { return commands_.size() >= count; });
}

void* FakeSupplicant::serve_thread(void* self) {
  static_cast<FakeSupplicant*>(self)->serve();
  return NULL;
}

// Records the command; false when it gets no answer.
bool FakeSupplicant::reply_for(const std::string& command, std::string* reply) {
  // The source is copied under the lock and called without it, so it may call set_reply() or
  // commands() on this object without deadlocking.
  std::function<bool(const std::string&, std::string*)> source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the silence check, so tests also see commands that get no answer.
    commands_.push_back(command);
    arrived_.notify_all();
    if (silent_.count(command)) return false;
    source = source_;
  }
  if (source && source(command, reply)) return true;
  // Locked again because the source ran unlocked; the table may have changed since, and the reply
  // is the one stored now.
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = replies_.find(command);
  *reply = it != replies_.end() ? it->second : "UNKNOWN COMMAND\n";
  return true;
}

void FakeSupplicant::serve() {
  // A supplicant's replies fit in its 4096-byte buffer; one more byte lets
  // a test send one that does not.
  static const size_t kMax = 8192;
  char buf[kMax];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the socket, so a stop request wins over datagrams still queued.
    if (fds[1].revents != 0) return;
    sockaddr_un from = {};
    socklen_t from_len = sizeof(from);
    ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0, (sockaddr*)&from, &from_len);
    // Only errors are skipped. An empty datagram gives n == 0 and is handled as the empty command.
    if (n < 0) continue;
    std::string reply;
    if (!reply_for(std::string(buf, (size_t)n), &reply)) continue;
    // The reply goes to the address recvfrom filled in, so a client must bind its own socket to
    // get one. The result is ignored: a client that has gone does not end the loop.
    sendto(fd_, reply.data(), reply.size(), MSG_NOSIGNAL, (sockaddr*)&from,
           from_len);
  }
}
