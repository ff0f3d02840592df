// The audio HAL's side of its test-control pipe on the simulated phone: a
// FIFO under the phone root read by a thread that records each command
// text as it arrives.
#pragma once

#include <pthread.h>

#include <string>
#include <vector>

class AudioPipeReader {
 public:
  AudioPipeReader() = default;
  ~AudioPipeReader();
  AudioPipeReader(const AudioPipeReader&) = delete;
  AudioPipeReader& operator=(const AudioPipeReader&) = delete;

  // Makes the FIFO at the phone path `path` (kept when it exists) and
  // starts reading it. False (with a reason in *why) on failure.
  bool start(const std::string& path, std::string* why);
  // Stops reading and closes the FIFO (the file stays).
  void stop();

  // What each read got, in order (a writer's command is one read; two
  // commands written while the thread was not running may come as one).
  std::vector<std::string> commands();
  // Waits until at least `count` commands arrived; false after timeout_ms.
  bool wait_for(size_t count, int timeout_ms);

 private:
  static void* run(void* self);

  int fifo_ = -1;
  int keep_ = -1;
  int wake_[2] = {-1, -1};
  bool started_ = false;
  pthread_t thread_{};
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t cond_ = PTHREAD_COND_INITIALIZER;
  std::vector<std::string> commands_;
};
