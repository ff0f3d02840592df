// The fake modem's pseudo-terminals and its script.
#include "fake_modem.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "platform/phone_root.h"
#include "platform/root_files.h"

namespace {

// Answers AT commands on pseudo-terminals, one for each channel, which programs reach through
// links under the phone root. start() opens the channels and then a single thread, which polls the
// masters, cuts the input at carriage returns and writes back the scripted reply. stop() wakes
// that thread through a pipe and joins it before closing the descriptors. mu_ guards the replies,
// the pause and the journal, so they may be used while the thread runs; channels_ has no lock and
// changes only while the thread is not running.
const char kSilent[] = "\x01SILENT";

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    // A backslash at the very end has nothing to escape and is kept.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'p':
        out += "\\p";
        break;  // kept: a pause marker for answer()
      default:
        // Any other character stands for itself, so two backslashes give one.
        out += c;
        break;
    }
  }
  return out;
}

void write_all(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    len -= (size_t)n;
  }
}

void sleep_ms(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  // nanosleep() writes the time left back into ts, so after a signal only the remainder is slept.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

FakeModem::FakeModem() {
  replies_ = default_replies();
}

FakeModem::~FakeModem() {
  stop();
}

// A key ending in "@" and a channel path applies to that channel alone: AT+CGSN gets the number
// ending in 29 on /dev/stty_w4, and the one ending in 11 on a channel without its own entry.
std::map<std::string, std::string> FakeModem::default_replies() {
  return {
      {"AT+CGMR", "\r\nFAKEMODEM_W17.40_P1\r\n\r\nOK\r\n"},
      {"AT+SGMR=1,0,3,0", "\r\n+SGMR: 0x0000ffff\r\nOK\r\n"},
      {"AT+SGMR=1,0,3,1", "\r\n+SGMR: 0x0000fff0\r\nOK\r\n"},
      {"AT+SGMR=1,0,3,3", "\r\n+SGMR: 0x00000003\r\nOK\r\n"},
      {"AT+CGSN", "\r\n860000000000011\r\nOK\r\n"},
      {"AT+CGSN@/dev/stty_lte4", "\r\n860000000000029\r\nOK\r\n"},
      {"AT+CGSN@/dev/stty_w4", "\r\n860000000000029\r\nOK\r\n"},
      {"AT+ZQCAPABILITY=51,0", "\r\n+ZQCAPABILITY: 51,0,7\r\nOK\r\n"},
  };
}

bool FakeModem::start(const std::vector<std::string>& channels,
                      std::string* why) {
  auto fail = [&](const std::string& what) {
    // errno is read before stop(), whose own calls could change it.
    if (why != nullptr) *why = what + ": " + strerror(errno);
    stop();
    return false;
  };
  journal_path_ = std::string(phone_root()) + "/host/modem-journal";
  for (const std::string& path : channels) {
    Channel c;
    c.path = path;
    c.link = phone_path(path.c_str());
    c.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (c.master < 0 || grantpt(c.master) != 0 || unlockpt(c.master) != 0)
      return fail("pty for " + path);
    char name[128];
    if (ptsname_r(c.master, name, sizeof(name)) != 0)
      return fail("ptsname for " + path);
    // host-write: the pseudo-terminal's own slave, a host device.
    c.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (c.slave < 0) return fail("open " + std::string(name));
    // Raw mode is needed because the default terminal settings would echo each reply back to the
    // master, where it would be read as a command, and would turn '\r' into '\n'.
    struct termios tio;
    if (tcgetattr(c.slave, &tio) == 0) {
      cfmakeraw(&tio);
      tcsetattr(c.slave, TCSANOW, &tio);
    }
    std::string dir = c.link.substr(0, c.link.rfind('/'));
    phone_mkdir(dir.c_str(), 0755);
    struct stat st;
    // Replaces a link left at this path, but does not delete anything that is not a link.
    if (lstat(c.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      phone_unlink(c.link.c_str());
    if (phone_symlink(name, c.link.c_str()) != 0) return fail("link " + c.link);
    channels_.push_back(c);
  }
  // The pipe has to exist before the thread, which polls its read end from the start.
  if (pipe2(wake_, O_CLOEXEC) != 0) return fail("pipe");
  if (pthread_create(&thread_, nullptr, thread_main, this) != 0)
    return fail("thread");
  running_ = true;
  return true;
}

void FakeModem::stop() {
  if (running_) {
    write_all(wake_[1], "x", 1);
    pthread_join(thread_, nullptr);
    running_ = false;
  }
  for (int& fd : wake_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  for (Channel& c : channels_) {
    struct stat st;
    if (lstat(c.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      phone_unlink(c.link.c_str());
    // The slave is held open until here because a master with no open slave reports a hang-up,
    // which would make poll() in serve() return at once again and again.
    if (c.slave >= 0) close(c.slave);
    if (c.master >= 0) close(c.master);
  }
  channels_.clear();
}

void FakeModem::set_reply(const std::string& command,
                          const std::string& reply) {
  std::lock_guard<std::mutex> lock(mu_);
  replies_[command] = reply;
}

void FakeModem::set_silent(const std::string& command) {
  // The marker is stored like any reply; answer() looks for it only after journalling, so a silent
  // command still counts for wait_commands().
  set_reply(command, kSilent);
}

void FakeModem::set_pause_ms(int ms) {
  std::lock_guard<std::mutex> lock(mu_);
  pause_ms_ = ms;
}

bool FakeModem::load_script(const std::string& host_path) {
  std::ifstream in(host_path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    // Only the reply is unescaped; the command is matched exactly as written before the tab.
    std::string reply = line.substr(tab + 1);
    if (reply == "SILENT")
      set_silent(line.substr(0, tab));
    else
      set_reply(line.substr(0, tab), unescape(reply));
  }
  return true;
}

std::vector<FakeModemCommand> FakeModem::journal() {
  std::lock_guard<std::mutex> lock(mu_);
  return journal_;
}

bool FakeModem::wait_commands(size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mu_);
  // Commands already in the journal count, so the call returns at once if enough came earlier;
  // `count` is a total, not a number of new ones.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return journal_.size() >= count; });
}

void* FakeModem::thread_main(void* self) {
  static_cast<FakeModem*>(self)->serve();
  return nullptr;
}

void FakeModem::serve() {
  for (;;) {
    std::vector<struct pollfd> fds;
    // The wake pipe takes entry 0, so entry i belongs to channels_[i - 1].
    fds.push_back({wake_[0], POLLIN, 0});
    for (const Channel& c : channels_) fds.push_back({c.master, POLLIN, 0});
    int n = poll(fds.data(), fds.size(), -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[0].revents & POLLIN) != 0) return;
    for (size_t i = 1; i < fds.size(); i++) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      char buf[512];
      ssize_t got = read(channels_[i - 1].master, buf, sizeof(buf));
      if (got > 0) handle_input(channels_[i - 1], buf, (size_t)got);
    }
  }
}

void FakeModem::handle_input(Channel& c, const char* data, size_t len) {
  // Input may arrive in pieces: "AT+C" stays pending until "GSN\r" completes it as AT+CGSN.
  c.pending.append(data, len);
  size_t cr;
  while ((cr = c.pending.find('\r')) != std::string::npos) {
    std::string command = c.pending.substr(0, cr);
    c.pending.erase(0, cr + 1);
    // With lines ended by "\r\n", the '\n' is left at the head of the next command and has to go
    // before the lookup.
    size_t start = command.find_first_not_of("\n");
    command = start == std::string::npos ? "" : command.substr(start);
    if (!command.empty()) answer(c, command);
  }
}

// The caller holds mu_. Exact keys are tried first, the one for this channel ahead of the general
// one, and then the wildcards.
bool FakeModem::lookup(const Channel& c, const std::string& command,
                       std::string* reply) {
  for (const std::string& key : {command + "@" + c.path, command}) {
    auto it = replies_.find(key);
    if (it != replies_.end()) {
      *reply = it->second;
      return true;
    }
  }
  // A key ending in '*' matches by prefix, and the first in map order wins: with both "AT+C*" and
  // "AT+CG*" present, AT+CGMI gets the reply of "AT+C*".
  for (const auto& entry : replies_) {
    const std::string& key = entry.first;
    if (!key.empty() && key.back() == '*' &&
        command.compare(0, key.size() - 1, key, 0, key.size() - 1) == 0) {
      *reply = entry.second;
      return true;
    }
  }
  return false;
}

void FakeModem::answer(Channel& c, const std::string& command) {
  std::string reply;
  int pause;
  {
    // The lock covers the journal and the lookup but not the writing, so a paused reply does not
    // block set_reply() or journal(). The command is recorded before its answer, so a program that
    // has the reply will find it journalled.
    std::lock_guard<std::mutex> lock(mu_);
    journal_.push_back({c.path, command});
    int fd = phone_open_regular(journal_path_.c_str(),
                                O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      std::string line = c.path + "\t" + command + "\n";
      write_all(fd, line.data(), line.size());
      close(fd);
    }
    if (!lookup(c, command, &reply)) reply = "\r\nOK\r\n";
    pause = pause_ms_;
  }
  cv_.notify_all();
  if (reply == kSilent) return;
  size_t at = 0;
  for (;;) {
    // Each "\p" splits the reply: "A\pB" writes A, sleeps, then writes B. The sleep is on the only
    // serving thread, so the other channels wait as well.
    size_t mark = reply.find("\\p", at);
    write_all(c.master, reply.data() + at,
              (mark == std::string::npos ? reply.size() : mark) - at);
    if (mark == std::string::npos) break;
    sleep_ms(pause);
    at = mark + 2;
  }
}
