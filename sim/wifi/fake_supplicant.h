// A fake Wi-Fi supplicant for the simulated phone: it binds a Unix datagram
// control socket, as the real one does, and answers each command datagram
// with a datagram to its sender from a script, on a thread of its own. It
// keeps every command it got, in order, for tests to look at.
#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class FakeSupplicant {
 public:
  // Replies of a good phone: "PONG" to PING, "OK\n" to ATTACH, DETACH,
  // REMOVE_NETWORK and SCAN, 2.4 GHz and 5 GHz channels to the capability
  // query and access points in both bands to SCAN_RESULTS (the commands as
  // the test programs send them, "IFNAME=wlan0 ..."); "UNKNOWN COMMAND\n"
  // to anything else.
  static std::map<std::string, std::string> default_replies();
  static const char* const kCapabilityCommand;
  static const char* const kScanResultsCommand;

  FakeSupplicant();
  ~FakeSupplicant();
  FakeSupplicant(const FakeSupplicant&) = delete;
  FakeSupplicant& operator=(const FakeSupplicant&) = delete;

  // Binds the socket at `host_path` (a path under the phone root; an
  // existing socket file there is replaced) and starts answering. False, with a
  // reason in *why, when it cannot.
  bool start(const std::string& host_path, std::string* why);
  // Stops answering and removes the socket file.
  void stop();

  // The reply to the exact command `command`.
  void set_reply(const std::string& command, const std::string& reply);
  // `command` gets no answer at all.
  void set_silent(const std::string& command);
  // Asked first for every command: true with *reply set answers it, false
  // leaves it to the replies above (tools read their replies from files).
  void set_reply_source(
      std::function<bool(const std::string& command, std::string* reply)> fn);

  // A reply source for simulated runs: the capability query and SCAN_RESULTS
  // are answered from "/host/wifi/capability" and "/host/wifi/scan_results"
  // of the current phone root when those files exist.
  static bool reply_from_root_files(const std::string& command,
                                    std::string* reply);

  // Every command received so far, in order of arrival.
  std::vector<std::string> commands();
  // Waits until at least `count` commands arrived; false after `limit`.
  bool wait_commands(size_t count, std::chrono::milliseconds limit);

 private:
  static void* serve_thread(void* self);
  void serve();
  bool reply_for(const std::string& command, std::string* reply);

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<std::string, std::string> replies_;  // guarded by mutex_
  std::map<std::string, bool> silent_;          // guarded by mutex_
  std::function<bool(const std::string&, std::string*)> source_;  // mutex_
  std::vector<std::string> commands_;  // guarded by mutex_
  std::string path_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};  // a byte on wake_[1] ends the thread
  pthread_t thread_{};
  bool running_ = false;
};
