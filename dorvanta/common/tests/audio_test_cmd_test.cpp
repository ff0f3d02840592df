// The audio-control pipe writer against FIFOs under a scratch phone root:
// the fallback path, no reader, a full pipe that drains late and one that
// never drains.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "audio_test_cmd.h"
#include "platform/wait_time.h"
#include "scratch_root.h"

namespace {

const char kCommand[] = "out_devices_test=0";

class AudioPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    phone_time_set_scale(0.05);
    root_.mkdirs("/dev/pipe");
    root_.mkdirs("/data/local/media");
  }
  void TearDown() override {
    if (reader_ >= 0) close(reader_);
    phone_time_set_scale(0);
  }
  // A FIFO at `path` with a reader open on it (non-blocking).
  void fifo_with_reader(const char* path) {
    ASSERT_EQ(mkfifo(root_.host(path).c_str(), 0600), 0);
    reader_ = open(root_.host(path).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader_, 0);
  }
  std::string drain(void) {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(reader_, buf, sizeof(buf))) > 0)
      got.append(buf, (size_t)n);
    return got;
  }
  // Shrinks the pipe to one page and fills it to the brim; the filler's
  // size.
  size_t fill(void) {
    int w = open(root_.host(AUDIO_CTRL_PIPE).c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_GE(w, 0);
    EXPECT_GT(fcntl(w, F_SETPIPE_SZ, 4096), 0);
    size_t filled = 0;
    char byte = 'x';
    while (write(w, &byte, 1) == 1) filled++;
    EXPECT_EQ(errno, EAGAIN);
    close(w);
    return filled;
  }
  int send(const char* text) {
    return SendAudioTestCmd((const unsigned char*)text, (int)strlen(text));
  }

  ScratchRoot root_;
  int reader_ = -1;
};

TEST_F(AudioPipeTest, WritesTheWholeCommandToThePipeOrItsFallback) {
  EXPECT_EQ(SendAudioTestCmd(nullptr, 4), -1);
  EXPECT_EQ(send(kCommand), -1) << "neither pipe exists";
  fifo_with_reader(AUDIO_CTRL_PIPE_FALLBACK);
  EXPECT_EQ(send(kCommand), (int)strlen(kCommand));
  EXPECT_EQ(drain(), kCommand);
}

TEST_F(AudioPipeTest, APipeWithoutReaderIsNoPipe) {
  ASSERT_EQ(mkfifo(root_.host(AUDIO_CTRL_PIPE).c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(root_.host(AUDIO_CTRL_PIPE_FALLBACK).c_str(), 0600), 0);
  EXPECT_EQ(send(kCommand), -1);  // ENXIO on both
}

TEST_F(AudioPipeTest, AFullPipeIsWaitedOnUntilTheCommandIsOut) {
  fifo_with_reader(AUDIO_CTRL_PIPE);
  size_t filled = fill();
  int sent = 0;
  std::thread writer([&] { sent = send(kCommand); });
  std::string got;
  // The reader starts late: the writer finds the pipe full first.
  while (got.size() < filled + strlen(kCommand)) {
    struct pollfd p = {reader_, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;  // watchdog
    got += drain();
  }
  writer.join();
  EXPECT_EQ(sent, (int)strlen(kCommand));
  ASSERT_EQ(got.size(), filled + strlen(kCommand));
  EXPECT_EQ(got.substr(filled), kCommand);
}

TEST_F(AudioPipeTest, APipeThatNeverDrainsGivesUpWithoutSpinning) {
  fifo_with_reader(AUDIO_CTRL_PIPE);
  size_t filled = fill();
  struct timespec cpu0, cpu1;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
  EXPECT_EQ(send(kCommand), -1);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
  long long cpu_ms = (cpu1.tv_sec - cpu0.tv_sec) * 1000LL +
                     (cpu1.tv_nsec - cpu0.tv_nsec) / 1000000;
  EXPECT_LT(cpu_ms, phone_wait_ms(AUDIO_CTRL_FULL_WAIT_MS) / 2)
      << "waited on the CPU";
  EXPECT_EQ(drain().size(), filled) << "nothing of the command went in";
}

}  // namespace
