// The audio commands through the dispatcher: the texts written into the
// audio HAL's control pipe (a FIFO under the phone root, drained by the
// test), the capture file the HAL fills, and the judged tests' keys.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_commands.h"
#include "audio_test_cmd.h"
#include "command_support.h"
#include "log_sink.h"
#include "platform/wait_time.h"
#include "scratch_root.h"
#include "sleeper.h"

namespace {

struct AudioCommands;
// The fixture of the running test, set by SetUp and cleared by TearDown. A sleeper is a plain
// function pointer without a context argument, so feed_capture reaches its FIFO and its pending
// bytes through this.
AudioCommands* g_test;

class AudioCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    g_test = this;
    brim_set_sleeper(no_sleep);
    key_queue_reset();
    audio_cmd_reset();
    test_table_clear();
    test_register_builtins();
    root_.mkdirs("/dev/pipe");
    root_.mkdirs("/data/local/media");
    ASSERT_EQ(mkfifo(root_.host(AUDIO_CTRL_PIPE).c_str(), 0600), 0);
    // Opened for reading without blocking, which succeeds on a FIFO that has no writer yet. A
    // command that opens the pipe for writing afterwards finds a reader there.
    pipe_ = open(root_.host(AUDIO_CTRL_PIPE).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe_, 0);
  }
  void TearDown() override {
    // Waits for the key presser before the queue is reset, so that a late key cannot end up in the
    // next test's queue.
    keys_.wait();
    audio_cmd_reset();
    brim_set_sleeper(nullptr);
    phone_time_set_scale(0);
    key_queue_reset();
    if (pipe_ >= 0) close(pipe_);
    if (capture_ >= 0) close(capture_);
    g_test = nullptr;
  }
  static void no_sleep(long) {}
  // Everything written into the pipe since the last call.
  std::string sent() {
    // The read ends the loop with 0 when no writer holds the pipe and with -1 when it is held but
    // empty. Either way a command that sent nothing gives an empty string, without blocking the
    // test.
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipe_, buf, sizeof buf)) > 0) got.append(buf, (size_t)n);
    return got;
  }
  // The pipe keeps no borders between writes, so several expected texts can be compared only as
  // one run of characters.
  static std::string join(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts) all += t;
    return all;
  }
  // Byte i of the capture is (i * 13 + 5) mod 256. The four 400-byte pieces therefore begin with
  // 5, 85, 165 and 245, and a piece served from the wrong offset does not compare equal.
  std::vector<int> capture_bytes(int from, int n) {
    std::vector<int> v;
    for (int i = from; i < from + n; i++) v.push_back((i * 13 + 5) & 0xff);
    return v;
  }
  std::string capture_text(int n) {
    std::string s;
    for (int v : capture_bytes(0, n)) s += (char)v;
    return s;
  }
  // The capture as a FIFO the test's sleeper fills, `chunk` bytes at each of
  // the program's sleeps.
  void capture_fifo(int chunk) {
    std::string path = root_.host(AUDIO_CAPTURE_FILE);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opened for both reading and writing, so that the open succeeds before the program reads, and
    // the program does not meet an end of file between two chunks.
    capture_ = open(path.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(capture_, 0);
    chunk_ = chunk;
    pending_ = capture_text(AUDIO_CAPTURE_SIZE);
    brim_set_sleeper(feed_capture);
  }
  static void feed_capture(long) {
    AudioCommands* t = g_test;
    // The last chunk may be shorter: with 700 a time, 1600 bytes go out as 700, 700 and 200.
    // Sleeps after that add nothing.
    size_t n = std::min(t->pending_.size(), (size_t)t->chunk_);
    if (n == 0) return;
    ASSERT_EQ(write(t->capture_, t->pending_.data(), n), (ssize_t)n);
    t->pending_.erase(0, n);
  }

  ScratchRoot root_;
  LogSink log_;
  KeyPresser keys_;
  int pipe_ = -1;
  int capture_ = -1;
  int chunk_ = 0;
  std::string pending_;
};

TEST_F(AudioCommands, RouteTables) {
  struct {
    int index;
    // Input routes have the top bit set, hence unsigned. Indexes outside 0 to 2 give 0 for both
    // directions.
    unsigned out, in;
  } cases[] = {{0, 2, 0x80000004u}, {1, 1, 0x80000010u}, {2, 8, 0x80000080u},
               {3, 0, 0},           {-1, 0, 0},          {255, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(audio_out_route(c.index), c.out) << c.index;
    EXPECT_EQ(audio_in_route(c.index), c.in) << c.index;
  }
}

TEST_F(AudioCommands, CommandTexts) {
  struct {
    const char* what;
    int cmd;
    std::vector<int> data;
    int len;  // -1: the data's size
    // The expected reply count: 0 for a command that succeeds without reply bytes, -1 for a
    // refused one, which must also leave the pipe empty.
    int count;
    std::vector<std::string> texts;
  } cases[] = {
      {"loop stop (length 2)", 10, {7, 7}, -1, 0, {"skd_test=0"}},
      {"loop, microphone 0, speaker 0",
       10,
       {0x10, 0, 0, 0},
       -1,
       0,
       {"test_stream_route=2;test_in_stream_route=-2147483644;skd_test=3"}},
      {"loop, headset microphone, headphone",
       10,
       {0x10, 1, 2, 0},
       -1,
       0,
       {"test_stream_route=8;test_in_stream_route=-2147483632;skd_test=3"}},
      {"microphone route",
       10,
       {2, 1},
       3,
       0,
       {"endpoint_test=1;endpoint_teststep=1;test_in_stream_route=0x80000080;"
        "pcm_rate=16000;pcm_channels=1"}},
      {"length 4 with another first byte: the endpoint path",
       10,
       {0x30, 1, 0, 0},
       -1,
       0,
       {"endpoint_test=1;endpoint_teststep=1;test_in_stream_route=0x0;"
        "pcm_rate=16000;pcm_channels=1"}},
      {"capture closed",
       10,
       {0, 4},
       3,
       0,
       {"endpoint_test=1;endpoint_teststep=0;"}},
      {"unknown endpoint step", 10, {0, 9}, 3, -1, {}},
      {"stop playback",
       11,
       {1, 3, 0},
       -1,
       0,
       {"endpoint_test=2;endpoint_teststep=0;"}},
      {"the HAL's own samples, route 8, 2 channels",
       11,
       {2, 1, 1},
       -1,
       0,
       {"endpoint_test=2;endpoint_teststep=1;test_stream_route=8;"
        "pcm_rate=44100;pcm_channels=2;"}},
      {"samples sent, length 7",
       11,
       {0, 2, 0, 0x0A, 0xFF, 0x10, 0x77},
       7,
       0,
       {"endpoint_test=2;endpoint_teststep=1;test_stream_route=2;"
        "pcm_rate=44100;pcm_channels=1;pcm_datasize=3;pcm_data=0aff10"}},
      {"no samples, length 4",
       11,
       {1, 2, 3, 0},
       4,
       0,
       {"endpoint_test=2;endpoint_teststep=1;test_stream_route=1;"
        "pcm_rate=44100;pcm_channels=4;pcm_datasize=0;pcm_data="}},
      {"route of an unknown first byte",
       11,
       {5, 2, 0, 0xAB},
       5,
       0,
       {"endpoint_test=2;endpoint_teststep=1;test_stream_route=0;"
        "pcm_rate=44100;pcm_channels=1;pcm_datasize=1;pcm_data=ab"}},
      {"samples with a length below 4", 11, {0, 2, 0}, 3, -1, {}},
      {"unknown output step", 11, {0, 9, 0}, 3, -1, {}},
  };
  // In a playback request byte 0 picks the route, byte 1 the step, and byte 2 is one less than the
  // channel count. Samples start at byte 3 and number the length minus 4: length 7 sends 0a, ff
  // and 10 but not the final 0x77. Each pass drains the pipe, so a text left by one case would
  // show up there and not in the next.
  for (const auto& c : cases) {
    EXPECT_EQ(run_cmd(c.cmd, c.data, c.len).count, c.count) << c.what;
    EXPECT_EQ(sent(), join(c.texts)) << c.what;
  }
  EXPECT_TRUE(log_.has("testAudioLoop mic:0x01 spk:0x02"));
}

TEST_F(AudioCommands, PlaybackTextThatDoesNotFitIsNotSent) {
  // 1023 characters in all fit; one sample more does not.
  const int kFixed = (int)strlen(
      "endpoint_test=2;endpoint_teststep=1;test_stream_route=2;"
      "pcm_rate=44100;pcm_channels=1;pcm_datasize=444;pcm_data=");
  // The fixed part has 112 characters and each sample adds two hex digits, so (1023 - 112) / 2 =
  // 455 samples fit, making 1022 characters. With 456 it would be 1024. Both counts have three
  // digits, like the 444 in the measured text.
  int fits = (1023 - kFixed) / 2;
  for (int n : {fits, fits + 1}) {
    std::vector<int> data = {0, 2, 0};
    data.resize(3 + (size_t)n, 0x5A);
    // The length is one more than the n + 3 data bytes, because the command takes the length minus
    // 4 as its sample count.
    int count = run_cmd(11, data, n + 4).count;
    std::string text = sent();
    if (n == fits) {
      EXPECT_EQ(count, 0);
      EXPECT_EQ(text.size(), (size_t)(kFixed + 2 * n));
      EXPECT_EQ(text.substr(text.size() - 4), "5a5a");
    } else {
      EXPECT_EQ(count, -1);
      EXPECT_EQ(text, "") << "a cut command is never sent";
    }
  }
}

TEST_F(AudioCommands, NoPipeTheCommandsStillAnswer) {
  close(pipe_);
  // Marks the pipe as closed, so that TearDown does not close the descriptor again. The replies
  // below stay 0 although nobody reads the texts.
  pipe_ = -1;
  EXPECT_EQ(run_cmd(10, {0x10, 0, 0, 0}).count, 0);
  EXPECT_EQ(run_cmd(11, {0, 3, 0}).count, 0);
  EXPECT_EQ(run_cmd(11, {0, 2, 0, 1}, 4).count, 0);
}

TEST_F(AudioCommands, CaptureServedInFourPieces) {
  root_.write(AUDIO_CAPTURE_FILE, capture_text(AUDIO_CAPTURE_SIZE));
  EXPECT_EQ(run_cmd(10, {0, 2}, 3).count, 0) << "opened";
  EXPECT_TRUE(log_.has("testAudioIN start open"));
  CmdReply r = run_cmd(10, {0, 3, 0});
  EXPECT_EQ(r.count, 400);
  EXPECT_EQ(r.bytes, capture_bytes(0, 400));
  // The pipe holds this one text for the two commands so far, so opening the file in step 2 sends
  // nothing by itself.
  EXPECT_EQ(sent(), "endpoint_test=1;endpoint_teststep=2;pcm_datasize=1600");
  r = run_cmd(10, {0, 3, 3});
  EXPECT_EQ(r.count, 400);
  EXPECT_EQ(r.bytes, capture_bytes(1200, 400));
  // Piece p starts at byte 400 * p. Piece 4 would start at 1600, the end of the capture, and gets
  // an empty reply instead of a failure.
  EXPECT_EQ(run_cmd(10, {0, 3, 4}).count, 0);
  EXPECT_EQ(sent(), "") << "only piece 0 starts a capture";
  EXPECT_EQ(run_cmd(10, {0, 4}, 3).count, 0);
  // Closed: the next piece opens the file again.
  log_.clear();
  EXPECT_EQ(run_cmd(10, {0, 3, 1}).count, 400);
  EXPECT_TRUE(log_.has("testAudioIN begin open"));
}

TEST_F(AudioCommands, CaptureComesInShortReads) {
  capture_fifo(700);
  CmdReply r = run_cmd(10, {0, 3, 0});
  EXPECT_EQ(r.count, 400);
  EXPECT_EQ(r.bytes, capture_bytes(0, 400));
  // After the first 700 of 1600 bytes 900 are still wanted, and after the second 700 only 200.
  EXPECT_TRUE(log_.has("testAudioIN to_read:900"));
  EXPECT_TRUE(log_.has("testAudioIN to_read:200"));
  EXPECT_EQ(run_cmd(10, {0, 3, 3}).bytes, capture_bytes(1200, 400));
}

TEST_F(AudioCommands, NoCaptureFileOrAnIncompleteCaptureFails) {
  EXPECT_EQ(run_cmd(10, {0, 2}, 3).count, -1);
  EXPECT_EQ(run_cmd(10, {0, 3, 0}).count, -1);
  EXPECT_TRUE(log_.has("testAudioIN open failed"));
  EXPECT_EQ(sent(), "") << "no capture asked for without the file";
  // A file that stops short: the wait ends like a key wait's.
  phone_time_set_scale(0.01);
  // Brings back the scaled sleep, so that the wait for the missing 600 bytes passes in real but
  // shortened time and can run out.
  brim_set_sleeper(nullptr);
  root_.write(AUDIO_CAPTURE_FILE, capture_text(1000));
  EXPECT_EQ(run_cmd(10, {0, 3, 0}).count, -1);
  EXPECT_TRUE(log_.has("testAudioIN capture incomplete: 1000 of 1600 bytes"));
  EXPECT_TRUE(log_.has("testAudioIN read:0x0 err:"));
}

TEST_F(AudioCommands, JudgedMicrophoneLoop) {
  // Microphone 1 gives input route 0x80000010 and speaker 2 gives output route 8. This text has
  // the input route in hex, while the plain loop sends the same value as the signed number
  // -2147483632.
  const std::string kStart =
      "audio_loop_test=1;test_in_stream_route=0x80000010;test_stream_route=8;"
      "samplerate=48000;channels=2";
  // The order of the cases matters, because the verdict carries over from one to the next: 103
  // repeats the 0 set by 114, and the second run without a key repeats the 1 set by 116. The
  // starting 2 comes after the reset in SetUp.
  struct {
    const char* what;
    int key;  // 0: none
    int reply;
  } cases[] = {
      {"no key the first time: not tested", 0, 2},
      {"114", 114, 0},
      {"another key keeps the last verdict", 103, 0},
      {"116", 116, 1},
      {"no key keeps it too", 0, 1},
      {"115", 115, 2},
  };
  for (const auto& c : cases) {
    // A case with a key runs at full scale to leave time for the press; one without a key shortens
    // the wait that has to run out.
    phone_time_set_scale(c.key ? 1 : 0.01);
    if (c.key) keys_.press({c.key});
    CmdReply r = run_cmd(10, {0x20, 1, 2, 0x55});
    keys_.wait();
    EXPECT_EQ(r.count, 1) << c.what;
    EXPECT_EQ(r.bytes, std::vector<int>{c.reply}) << c.what;
    EXPECT_EQ(audio_verdict(), c.reply) << c.what;
    EXPECT_EQ(sent(), kStart + "audio_loop_test=0") << c.what;
  }
}

TEST_F(AudioCommands, JudgedSpeaker) {
  const std::string kTexts =
      "out_devices_test=1;test_stream_route=1;samplerate=44100;channels=2"
      "out_devices_test=0";
  struct {
    int key;  // 0: none
    int reply;
  } cases[] = {{114, 0}, {115, 2}, {116, 1}, {103, 2}, {0, 2}};
  // Unlike the microphone loop, no verdict is carried over here: 103 comes right after 116 and
  // still gives 2, the same as no key.
  for (const auto& c : cases) {
    phone_time_set_scale(c.key ? 1 : 0.01);
    if (c.key) keys_.press({c.key});
    CmdReply r = run_cmd(11, {0x20, 1, 0});
    keys_.wait();
    EXPECT_EQ(r.count, 1) << c.key;
    EXPECT_EQ(r.bytes, std::vector<int>{c.reply}) << c.key;
    EXPECT_EQ(sent(), kTexts) << c.key;
  }
}

}  // namespace
