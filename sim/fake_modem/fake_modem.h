// A fake modem for the simulated phone: one pseudo-terminal per AT channel,
// linked at the channel's path under the phone root, answering each command
// (a line ended by CR) from a script and keeping a journal of what it got.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct FakeModemCommand {
  std::string channel;  // phone path of the channel ("/dev/stty_lte1")
  std::string command;  // the command without its CR
};

class FakeModem {
 public:
  FakeModem();
  ~FakeModem();
  FakeModem(const FakeModem&) = delete;
  FakeModem& operator=(const FakeModem&) = delete;

  // Creates the channels (phone paths) under the current phone root and
  // starts answering. Returns false (with a reason in *why) on failure.
  bool start(const std::vector<std::string>& channels, std::string* why);
  // Stops answering, closes the terminals and removes the links.
  void stop();

  // The reply to `command` (exact, or a prefix when it ends in '*'); a
  // channel-specific reply is set with "COMMAND@/dev/stty_x". In the reply
  // text "\p" is a pause of pause_ms() between two writes.
  void set_reply(const std::string& command, const std::string& reply);
  // `command` gets no answer at all.
  void set_silent(const std::string& command);
  void set_pause_ms(int ms);
  // Reads "COMMAND<TAB>REPLY" lines (REPLY "SILENT" for none; "\r", "\n",
  // "\t", "\\" and "\p" escapes; '#' starts a comment). False when unreadable.
  bool load_script(const std::string& host_path);

  // Every command received so far, in order of arrival.
  std::vector<FakeModemCommand> journal();
  // Waits until at least `count` commands arrived; false after timeout_ms.
  bool wait_commands(size_t count, int timeout_ms);

  // The answers given to a command nobody scripted: "OK", plus the
  // replies a real modem gives to the start-up queries.
  static std::map<std::string, std::string> default_replies();

 private:
  struct Channel {
    std::string path;  // phone path
    std::string link;  // host path of the link
    int master = -1;
    int slave = -1;       // kept open: the terminal stays raw, reads never fail
    std::string pending;  // bytes of an unfinished command
  };

  static void* thread_main(void* self);
  void serve();
  void handle_input(Channel& c, const char* data, size_t len);
  void answer(Channel& c, const std::string& command);
  bool lookup(const Channel& c, const std::string& command, std::string* reply);

  std::vector<Channel> channels_;
  std::map<std::string, std::string> replies_;  // "SILENT\x01" marks silence
  std::vector<FakeModemCommand> journal_;
  std::string journal_path_;
  std::mutex mu_;
  std::condition_variable cv_;
  int pause_ms_ = 50;
  int wake_[2] = {-1, -1};
  pthread_t thread_{};
  bool running_ = false;
};
