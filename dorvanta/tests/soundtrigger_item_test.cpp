// The voice wake-up test on the simulated DSP "/dev/rt5512", the host
// mixer and the audio pipe's reader: what reaches the DSP and in which
// order, the wake-up and time-out verdicts, the start prompt's keys, and
// the reader's shutdown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "audio_pipe_reader.h"
#include "common/audio_test_cmd.h"
#include "common/key_queue.h"
#include "devices/sim_devices.h"
#include "item_phone.h"

namespace {

using strings = std::vector<std::string>;

const char kDevice[] = "/dev/rt5512";
const char kModel[] = "/system/etc/dorvanta/SMicTD1.dat";
// The simulated DSP takes its behaviour from this file and records what it was sent in the log
// beside it; the mixer has a similar pair.
const char kConf[] = "/host/devices/rt5512.conf";
const char kLog[] = "/host/devices/rt5512.log";
const char kMixer[] = "/host/devices/mixer0.conf";
const char kMixerLog[] = "/host/devices/mixer0.log";
// The exact text the item must send down the audio pipe to start playback. The comparison is
// literal, so the order of the fields matters.
const char kPlay[] =
    "out_devices_test=1;test_stream_route=0x1;samplerate=48000;channels=2;"
    "filepath=/system/etc/dorvanta/sleep.pcm;";

// The model: 300 bytes, "SMic" first.
const strings kGoodRun = {
    "write 1 30", "write 300 53 4d 69 63 00 01 02 03 ...",
    "write 1 31", "ioctl 2",
    "write 1 30", "close",
};

class SoundTriggerTest : public ItemTest {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    std::string model = "SMic";
    // After the four letters come 296 counting bytes, 0 to 255 and then 0 to 39. The first four of
    // them are the "00 01 02 03" in the expected log line.
    for (int i = 0; model.size() < 300; i++) model += (char)i;
    phone.root.write(kModel, model);
    phone.root.write(kDevice, "");
    phone.root.write(kConf, "wake=1 stop=byte");
    phone.root.write(kMixer, "micbias2 power=0\nother control=0\n");
    // Old logs would add their lines to the exact comparisons, so each test starts without them.
    for (const char* f : {kLog, kMixerLog}) unlink(phone.root.host(f).c_str());
    // The pipe's folder has to exist before the reader is started on it.
    phone.root.mkdirs("/dev/pipe");
    std::string why;
    ASSERT_TRUE(pipe_.start(AUDIO_CTRL_PIPE, &why)) << why;
  }
  void TearDown() override {
    pipe_.stop();
    for (const char* f : {kDevice, kConf, kMixer, kModel})
      unlink(phone.root.host(f).c_str());
    ItemTest::TearDown();
  }
  strings lines(const char* file) {
    strings out;
    std::stringstream in(phone.root.read(file));
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
  }
  // Matches a whole log line, not a part of one.
  bool dsp_saw(const std::string& line) {
    strings log = lines(kLog);
    for (const std::string& l : log)
      if (l == line) return true;
    return false;
  }
  // Starts the item and presses the start button at its prompt.
  std::future<int> start_recognition(void) {
    auto run = start(test_soundtrigger_start);
    // EXPECT is used because an ASSERT cannot return from a function that has a result. Waiting
    // first makes sure the key answers the prompt.
    EXPECT_TRUE(await_key_wait()) << "the start prompt";
    key_queue_push(KEY_VIR_NEXT_PAGE);
    return run;
  }
  // Checks that the value the item returns is also the one stored under id 46, so callers need to
  // compare only the returned one.
  int finish_stored(std::future<int>& run) {
    int verdict = finish(run);
    EXPECT_EQ(phone_verdict(46), verdict);
    return verdict;
  }
  AudioPipeReader pipe_;
};

TEST_F(SoundTriggerTest, AWakeUpPassesWithEverythingInOrder) {
  // The DSP reports its wake-up as soon as recognition starts, before the
  // operator's button wait has begun: the verdict still counts.
  auto run = start_recognition();
  EXPECT_EQ(finish_stored(run), 1);
  EXPECT_EQ(lines(kLog), kGoodRun);
  // The microphone bias must be switched off again after the test, not just on before it.
  EXPECT_EQ(lines(kMixerLog),
            strings({"micbias2 power[0]=1", "micbias2 power[0]=0"}));
  // The reader collects commands in its own time, so the test waits for both before comparing
  // them.
  ASSERT_TRUE(pipe_.wait_for(2, 20000));
  EXPECT_EQ(pipe_.commands(), strings({kPlay, "out_devices_test=0"}));
  EXPECT_EQ(key_queue_take(), -1) << "no verdict key left over";

  // A wake-up once the operator's wait has begun.
  result_store_reset();
  phone.root.write(kConf, "wake=0");
  auto later = start_recognition();
  // The helper has already used up the first key wait, so this is the second one, where the
  // operator would give the verdict.
  EXPECT_TRUE(await_key_wait()) << "the verdict wait";
  unsigned char wake = 1;
  EXPECT_EQ(sim_wakeup_dsp_send(&wake, 1), 1);
  EXPECT_EQ(finish_stored(later), 1);
}

// Nobody presses a verdict key and the DSP stays silent, so only the time-out can end this run.
TEST_F(SoundTriggerTest, NoWakeUpFailsAtTheTimeOut) {
  phone.root.write(kConf, "wake=0");
  auto run = start_recognition();
  EXPECT_EQ(finish_stored(run), 2);
  EXPECT_EQ(lines(kLog), kGoodRun) << "stopped and idled after the time-out";
  EXPECT_EQ(key_queue_take(), -1);
}

TEST_F(SoundTriggerTest, OnlyTheStartButtonStartsRecognition) {
  struct prompt_case {
    // Volume down passes the test at the verdict wait but is ignored at the start prompt, which is
    // why the last row needs power after two of them.
    std::vector<int> keys;  // pressed at the prompt, one per wait
    int verdict;
  };
  const prompt_case cases[] = {
      {{KEY_CODE_POWER}, 2},
      {{KEY_CODE_BACK}, 2},
      {{KEY_CODE_VOLUMEUP}, 2},
      {{KEY_CODE_VOLUMEDOWN, KEY_CODE_VOLUMEDOWN, KEY_CODE_POWER}, 2},
  };
  for (const prompt_case& c : cases) {
    // The rows share one fixture, so the stored result and both logs are cleared for each.
    result_store_reset();
    unlink(phone.root.host(kLog).c_str());
    unlink(phone.root.host(kMixerLog).c_str());
    auto run = start(test_soundtrigger_start);
    for (int key : c.keys) {
      // An ignored key leads to a new wait, and the next key is pushed only when that wait has
      // begun.
      EXPECT_TRUE(await_key_wait()) << key;
      key_queue_push(key);
    }
    EXPECT_EQ(finish_stored(run), c.verdict) << c.keys.back();
    // These two log lines belong to recognition itself. The full log is not compared, since the
    // model may already be loaded when the prompt shows.
    EXPECT_FALSE(dsp_saw("write 1 31")) << c.keys.back();
    EXPECT_FALSE(dsp_saw("ioctl 2")) << c.keys.back();
    // The bias is switched off on the way out even though it was never switched on.
    EXPECT_EQ(lines(kMixerLog), strings({"micbias2 power[0]=0"}))
        << c.keys.back();
  }
}

TEST_F(SoundTriggerTest, AModelNotLoadedFailsWithoutAPrompt) {
  enum model_file { kGoodModel, kEmptyModel, kNoModel };
  struct load_case {
    const char* what;
    const char* conf;
    bool device;
    model_file model;
  };
  const load_case cases[] = {
      {"the DSP takes fewer bytes", "accept=100", true, kGoodModel},
      {"no DSP", "", false, kGoodModel},
      {"an empty model", "", true, kEmptyModel},
      {"no model file", "", true, kNoModel},
  };
  // Read once before the loop, because later rows empty or delete the file while the first two
  // need its content.
  const std::string model = phone.root.read(kModel);
  for (const load_case& c : cases) {
    result_store_reset();
    unlink(phone.root.host(kLog).c_str());
    phone.root.write(kConf, c.conf);
    if (c.device)
      phone.root.write(kDevice, "");
    else
      unlink(phone.root.host(kDevice).c_str());
    if (c.model == kNoModel)
      unlink(phone.root.host(kModel).c_str());
    else
      phone.root.write(kModel, c.model == kGoodModel ? model : "");
    // The wait counter must not move, which proves that the item failed without asking for a key.
    // With "accept=100" the DSP takes only 100 of the 300 bytes.
    unsigned long waits = ui_key_wait_count();
    auto run = start(test_soundtrigger_start);
    EXPECT_EQ(finish_stored(run), 2) << c.what;
    EXPECT_EQ(ui_key_wait_count(), waits) << c.what << ": no prompt";
    EXPECT_FALSE(dsp_saw("write 1 31")) << c.what;
  }
}

TEST_F(SoundTriggerTest, AMissingMixerOrControlIsOnlyLogged) {
  // nullptr removes the mixer file altogether; the second entry keeps it but without the micbias2
  // control. Neither may change the verdict or what the DSP is sent.
  const char* const mixers[] = {nullptr, "other control=0\n"};
  for (const char* mixer : mixers) {
    result_store_reset();
    unlink(phone.root.host(kLog).c_str());
    if (mixer == nullptr)
      unlink(phone.root.host(kMixer).c_str());
    else
      phone.root.write(kMixer, mixer);
    auto run = start_recognition();
    EXPECT_EQ(finish_stored(run), 1) << (mixer ? "no control" : "no card");
    EXPECT_EQ(lines(kLog), kGoodRun);
  }
}

// The four endings differ only in how the DSP answers once it is stopped. The same log is expected
// each time, down to the final close.
TEST_F(SoundTriggerTest, TheReaderEndsHoweverTheStoppedDspAnswers) {
  struct stop_case {
    const char* conf;
    int key;  // the operator's verdict
    int verdict;
  };
  const stop_case cases[] = {
      {"wake=0 stop=byte", KEY_CODE_VOLUMEDOWN, 1},
      {"wake=0 stop=eof", KEY_CODE_VOLUMEDOWN, 1},
      {"wake=0 stop=none", KEY_CODE_VOLUMEDOWN, 1},
      // A wake-up after the operator failed the test changes nothing.
      {"wake=0 stop=wake", KEY_CODE_POWER, 2},
  };
  for (const stop_case& c : cases) {
    result_store_reset();
    unlink(phone.root.host(kLog).c_str());
    phone.root.write(kConf, c.conf);
    auto run = start_recognition();
    EXPECT_TRUE(await_key_wait()) << c.conf;
    press(c.key);
    EXPECT_EQ(finish_stored(run), c.verdict) << c.conf;
    EXPECT_EQ(lines(kLog), kGoodRun) << c.conf;
    // A wake-up that arrives late must not leave a key in the queue, where the next item would
    // take it for the operator's.
    EXPECT_EQ(key_queue_take(), -1) << c.conf << ": no stray key";
  }
}

}  // namespace
