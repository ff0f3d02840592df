// The loopback, receiver and headset tests: the commands they send, in
// order, to an in-process engineering module, the fake modem and the audio
// pipe's reader, for each variant, with their tear-downs and verdicts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "audio_items.h"
#include "audio_pipe_reader.h"
#include "common/audio_test_cmd.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "config_file.h"
#include "devices/sim_input.h"
#include "eng_channel.h"
#include "item_phone.h"
#include "modem_fixture.h"

namespace {

using strings = std::vector<std::string>;

// The engineering module: serves every "AT+" command, records it, and
// answers "AT+HEADSETTYPE\r" with the current headset type.
struct test_module {
  // Guards commands and callbacks: the module's functions add to them while an item's own thread
  // runs, and the test reads them in between.
  std::mutex mutex;
  strings commands;
  int callbacks = 0;
  // Atomic because a test changes it while the headset worker keeps asking. 0 answers "no
  // headset"; the tests use 1 and 2 for one that is found.
  std::atomic<int> headset_type{0};
};
test_module g_module;

// Commands are recorded exactly as received, trailing "\r" included, so expectations must carry it
// too. Only the headset question fills rsp; for any other command the buffer is left as the caller
// passed it.
int module_command(char* req, char* rsp) {
  std::lock_guard<std::mutex> lock(g_module.mutex);
  g_module.commands.push_back(req);
  if (strcmp(req, "AT+HEADSETTYPE\r") == 0)
    sprintf(rsp, "%d", g_module.headset_type.load());
  return 0;
}

// Counts the registration, then calls back through reg with the AT sender's descriptor. The sender
// handed out through the pointer is dropped, as the tests need only the registration itself.
int module_register_fw(struct eng_callback_register* reg) {
  {
    std::lock_guard<std::mutex> lock(g_module.mutex);
    g_module.callbacks++;
  }
  void* sender = nullptr;
  // A local array, so the callback gets a writable copy and not the literal.
  char desc[] = ENG_DESC_SEND_AT;
  return reg->eng_cb(desc, &sender);
}

// `serve`: the prefix the module serves ("" for no command module);
// `callback`: whether it also registers the AT sender's callback.
void use_module(const char* serve, bool callback) {
  struct eng_list_heads* heads = chnl_get_call_list_head();
  // Entries from an earlier call go first, so a test can switch from module to modem or pipe
  // halfway through by calling this again.
  eng_modules_forget(heads);
  {
    std::lock_guard<std::mutex> lock(g_module.mutex);
    g_module.commands.clear();
    g_module.callbacks = 0;
  }
  // Back to "no headset" on each call, so a test that wants another type must store it after
  // use_module, not before.
  g_module.headset_type.store(0);
  // With an empty prefix no command entry is added, and the items have to take their other route,
  // the modem or the pipe.
  if (serve[0] != '\0') {
    struct eng_callback cmd;
    memset(&cmd, 0, sizeof(cmd));
    snprintf(cmd.at_cmd, sizeof(cmd.at_cmd), "%s", serve);
    cmd.eng_linuxcmd_func = module_command;
    list_add_tail(&get_eng_modules(cmd, -1)->node, &heads->modules);
  }
  if (callback) {
    struct eng_callback_func fw;
    memset(&fw, 0, sizeof(fw));
    snprintf(fw.desc, sizeof(fw.desc), "%s", ENG_DESC_SEND_AT);
    fw.register_fw_function = module_register_fw;
    list_add_tail(&get_eng_callbacks(fw, -1)->node, &heads->callbacks);
  }
}

// Returns a copy made under the lock, so callers can index it while the module goes on recording.
strings module_commands() {
  std::lock_guard<std::mutex> lock(g_module.mutex);
  return g_module.commands;
}

class AudioTest : public ItemTest {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    modem_state_reset();
    phone.root.mkdirs("/dev/pipe");
    std::string why;
    // A modem that does not start ends the set-up here, with its reason in the failure text.
    ASSERT_TRUE(modem_.start(all_modem_channels(), &why)) << why;
    use_module("", false);
  }
  // The pipe's reader stops before its file is removed, and the module lists are emptied because
  // they belong to the process and would reach the next test. The base tear-down comes last, since
  // phone.root is still needed for the pipe's host path.
  void TearDown() override {
    pipe_.stop();
    unlink(phone.root.host(AUDIO_CTRL_PIPE).c_str());
    modem_.stop();
    eng_modules_forget(chnl_get_call_list_head());
    ItemTest::TearDown();
  }
  // The loop commands the modem got.
  strings modem_loop() {
    strings out;
    // rfind with position 0 is a prefix test. The journal also holds the modem's other commands,
    // and it keeps growing through a test, so callers compare its tail or remember its earlier
    // size.
    for (const FakeModemCommand& c : modem_.journal())
      if (c.command.rfind("AT+ZQVLOOP", 0) == 0) out.push_back(c.command);
    return out;
  }
  // Plays an operator who gives one answer. The key is pressed only once the item waits for it,
  // because the wait empties the queue when it begins and an earlier key would be lost. The wait
  // is checked with EXPECT, so finish still collects the running item when it fails.
  int answer(test_start_fn item, int key) {
    auto run = start(item);
    EXPECT_TRUE(await_key_wait());
    press(key);
    return finish(run);
  }

  FakeModem modem_;
  AudioPipeReader pipe_;
};

// Each of the two loopbacks runs once with a module that serves the loop command and once without.
// Exactly one side may get commands in a row; the empty list in the table proves that the other
// side stayed silent.
TEST_F(AudioTest, LoopbacksThroughTheModuleOrTheModem) {
  struct loop_case {
    const char* what;
    test_start_fn item;
    int id;
    // Decides both the served prefix and the callback: true installs the two together, false
    // installs neither.
    bool module;
    int key;
    int verdict;
    strings to_module;
    strings to_modem;
  };
  const loop_case cases[] = {
      {"main, module",
       test_mainloopback_start,
       9,
       true,
       KEY_CODE_VOLUMEDOWN,
       1,
       {"AT+AUDIONPILOOP=1,2,1\r", "AT+AUDIONPILOOP=0,2,1\r"},
       {}},
      {"secondary, module",
       test_assisloopback_start,
       10,
       true,
       KEY_CODE_POWER,
       2,
       {"AT+AUDIONPILOOP=1,2,2\r", "AT+AUDIONPILOOP=0,2,2\r"},
       {}},
      {"main, modem",
       test_mainloopback_start,
       9,
       false,
       KEY_CODE_VOLUMEDOWN,
       1,
       {},
       {"AT+ZQVLOOP=0,0,0,0,0,0", "AT+ZQVLOOP=1,1,8,2,3,0",
        "AT+ZQVLOOP=4,,,,,,2,1", "AT+ZQVLOOP=0,1,8,2,3,0"}},
      {"secondary, modem",
       test_assisloopback_start,
       10,
       false,
       KEY_CODE_POWER,
       2,
       {},
       {"AT+ZQVLOOP=0,0,0,0,0,0", "AT+ZQVLOOP=1,1,8,2,3,0",
        "AT+ZQVLOOP=4,,,,,,2,2", "AT+ZQVLOOP=0,3,8,2,3,0"}},
  };
  for (const loop_case& c : cases) {
    use_module(c.module ? "AT+AUDIONPILOOP" : "", c.module);
    // The modem's journal is not cleared between rows. The third row leaves four loop commands, so
    // the fourth starts at 4 and compares only entries 4 to 7. The module's list needs no such
    // offset, as use_module clears it.
    size_t before = modem_loop().size();
    EXPECT_EQ(answer(c.item, c.key), c.verdict) << c.what;
    // The returned value and the stored result are checked apart, since an item could return a
    // verdict without saving it.
    EXPECT_EQ(phone_verdict(c.id), c.verdict) << c.what;
    EXPECT_EQ(module_commands(), c.to_module) << c.what;
    strings loop = modem_loop();
    EXPECT_EQ(strings(loop.begin() + (long)before, loop.end()), c.to_modem)
        << c.what;
  }
}

// The third argument, 12, must arrive as 9, while the other five pass unchanged. The second call
// puts its two arguments after five empty fields, so the number of commas matters.
TEST_F(AudioTest, LoopCommandsClampTheVolume) {
  at_cmd_audio_loop(1, 1, 12, 2, 3, 0);
  at_cmd_change_outindevice(4, 4);
  EXPECT_EQ(modem_loop(),
            strings({"AT+ZQVLOOP=1,1,9,2,3,0", "AT+ZQVLOOP=4,,,,,,4,4"}));
}

TEST_F(AudioTest, ReceiverPlaysUntilTheVerdictThroughModuleOrPipe) {
  // Only the play command is served here, without the sender's callback, which is enough for the
  // item to choose the module.
  use_module("AT+AUDIOPLAY", false);
  EXPECT_EQ(answer(test_receiver_start, KEY_CODE_VOLUMEDOWN), 1);
  EXPECT_EQ(phone_verdict(12), 1);
  EXPECT_EQ(module_commands(),
            strings({"AT+AUDIOPLAY=1,1,44100,2,"
                     "\"/system/media/engtest_sample.pcm\"\r",
                     "AT+AUDIOPLAY=0\r"}));
  // The length is 25 characters up to the comma before the path, 34 for the quoted path and 1 for
  // "\r", 60 in all.
  EXPECT_EQ(module_commands()[0].size(), 60u);

  // The second half runs with no module, so the same item has to write to the audio pipe, whose
  // reader must be up before the item starts.
  use_module("", false);
  std::string why;
  ASSERT_TRUE(pipe_.start(AUDIO_CTRL_PIPE, &why)) << why;
  auto run = start(test_receiver_start);
  EXPECT_TRUE(await_key_wait());
  // One command has to arrive while the item still waits for its key: the sound starts before the
  // question is answered.
  EXPECT_TRUE(pipe_.wait_for(1, 20000)) << "playing before the verdict";
  press(KEY_CODE_POWER);
  EXPECT_EQ(finish(run), 2);
  EXPECT_EQ(phone_verdict(12), 2);
  // The stop command travels through the pipe to the reader, so it may arrive after the item has
  // returned and has to be waited for.
  ASSERT_TRUE(pipe_.wait_for(2, 20000))
      << ::testing::PrintToString(pipe_.commands());
  EXPECT_EQ(pipe_.commands(),
            strings({"out_devices_test=1;test_stream_route=1;samplerate=44100;"
                     "channels=2;filepath=/system/media/engtest_sample.pcm;",
                     "out_devices_test=0"}));
}

// SetUp leaves no module, and no reader is started here. The item must neither hang nor fail by
// itself: the operator's key alone decides.
TEST_F(AudioTest, ReceiverWithoutAPipeStillAsksTheOperator) {
  EXPECT_EQ(answer(test_receiver_start, KEY_CODE_VOLUMEDOWN), 1);
  EXPECT_EQ(phone_verdict(12), 1);
}

// True once the headset worker waits for the headset key.
bool waiting_for_headset_key() {
  // Both halves matter: the mode shows that the worker has asked for the key, and a zero event
  // shows that it has taken the previous one.
  return key_queue.headset_mode.load() == 1 &&
         key_queue.headset_event.load() == 0;
}

TEST_F(AudioTest, HeadsetByModuleRefusesPassUntilFoundThenPassesOnTwoKeys) {
  // The short prefix serves the type question and the loop commands alike, so both end up in one
  // ordered list.
  use_module("AT+", true);
  auto run = start(test_headset_start);
  EXPECT_TRUE(await_key_wait());
  // With type 0 the worker must keep asking; three questions prove that it does not give up after
  // the first answer.
  EXPECT_TRUE(eventually([] {
    strings c = module_commands();
    return c.size() >= 3;
  })) << "type asked again and again while there is none";
  EXPECT_EQ(pass_disabled.load(), 1);
  press(KEY_CODE_VOLUMEDOWN);  // refused: no headset yet
  press(KEY_VIR_PASS);
  // An empty queue means the item has taken both keys. Together with the wait checked next, it
  // shows that they were read and refused, not left lying unread.
  EXPECT_TRUE(eventually([] {
    pthread_mutex_lock(&key_queue.mutex);
    int queued = key_queue.count;
    pthread_mutex_unlock(&key_queue.mutex);
    return queued == 0;
  }));
  EXPECT_TRUE(await_key_wait()) << "the wait went on";
  // From here the next question finds a headset, which starts the loop and allows the pass again.
  g_module.headset_type.store(1);
  // Each round waits until the worker has cleared the flag. Storing 1 twice in a row would merge
  // into a single key, and the item would never see its second one.
  for (int n = 0; n < 2; n++) {
    ASSERT_TRUE(eventually(waiting_for_headset_key)) << n;
    key_queue.headset_event.store(1);  // the input thread's headset flag
  }
  EXPECT_EQ(finish(run), 1);
  EXPECT_EQ(phone_verdict(13), 1);
  strings c = module_commands();
  // Keeps the c.size() - 2 index below within the list.
  ASSERT_GE(c.size(), 3u);
  // Every entry but the last two is a type question. Writing i + 2 < size avoids a subtraction
  // that would wrap around on a short unsigned size.
  for (size_t i = 0; i + 2 < c.size(); i++) EXPECT_EQ(c[i], "AT+HEADSETTYPE\r");
  EXPECT_EQ(c[c.size() - 2], "AT+AUDIONPILOOP=1,4,4\r");
  EXPECT_EQ(c.back(), "AT+AUDIONPILOOP=0,4,4\r");
  EXPECT_GE(g_module.callbacks, 1);
  // The item must not leave the pass disabled, because the flag is global and would block the next
  // test's pass key.
  EXPECT_EQ(pass_disabled.load(), 0);
}

TEST_F(AudioTest, HeadsetByModuleEndsWithTheLoopOffOnTheOperatorsFail) {
  use_module("AT+", true);
  // Stored after use_module, which sets the type to 0, and before the start, so the first question
  // already finds a headset.
  g_module.headset_type.store(2);
  auto run = start(test_headset_start);
  EXPECT_TRUE(await_key_wait());
  // The worker asks for the headset key only after it has found the headset, so from here the pass
  // must be allowed again.
  ASSERT_TRUE(eventually(waiting_for_headset_key));
  EXPECT_EQ(pass_disabled.load(), 0);
  // No headset key is ever sent: the operator's fail has to end the item and still switch the loop
  // off as the last command.
  press(KEY_CODE_POWER);
  EXPECT_EQ(finish(run), 2);
  EXPECT_EQ(phone_verdict(13), 2);
  EXPECT_EQ(module_commands().back(), "AT+AUDIONPILOOP=0,4,4\r");
}

// The headset's input devices of the default worker: a node variant's key
// device, or an event variant's key and jack devices.
class HeadsetDeviceTest : public AudioTest {
 protected:
  // Devices and the node go before the base tear-down, which stops the modem and whose root gives
  // the node's host path.
  void TearDown() override {
    sim_input_destroy(keys_);
    sim_input_destroy(jack_);
    if (state_fd_ >= 0) close(state_fd_);
    unlink(phone.root.host(HEADSET_STATE_NODE).c_str());
    AudioTest::TearDown();
  }
  // The jack node, rewritten in place as the kernel does.
  void set_jack(const char* text) {
    // The file is created on the first call and stays open, so later calls change the same file
    // that the worker reads.
    if (state_fd_ < 0) {
      phone.root.mkdirs("/sys/class/switch/h2w");
      state_fd_ = open(phone.root.host(HEADSET_STATE_NODE).c_str(),
                       O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(state_fd_, 0);
    }
    // Write first, then cut. Going from "1\n" to "0" gives "0\n" and then "0", so a reader in
    // between never finds an empty node, as it could if the file were truncated first.
    ASSERT_EQ(pwrite(state_fd_, text, strlen(text), 0), (ssize_t)strlen(text));
    ASSERT_EQ(ftruncate(state_fd_, (off_t)strlen(text)), 0);
  }
  // True once the modem's loop commands end with `tail`.
  bool loop_ends_with(const strings& tail) {
    // The commands come from the worker's thread, so the end of the list is polled. The size test
    // comes first, since stepping back past the beginning of a short list would be invalid.
    return eventually([&] {
      strings l = modem_loop();
      return l.size() >= tail.size() &&
             strings(l.end() - (long)tail.size(), l.end()) == tail;
    });
  }
  void key(sim_input_device* dev, int value) {
    sim_input_key(dev, KEY_CODE_MEDIA, value);
  }

  sim_input_device* keys_ = nullptr;
  sim_input_device* jack_ = nullptr;
  int state_fd_ = -1;
};

TEST_F(HeadsetDeviceTest, JackNodeOutAndInAgainThenThreeKeyChangesPass) {
  // The node and the key device must exist before the item starts; without the device it fails at
  // once.
  set_jack("1\n");
  keys_ = sim_input_create(2, HEADSET_KEY_DEVICE, nullptr, 0);
  ASSERT_NE(keys_, nullptr);
  auto run = start(test_headset_start);
  EXPECT_TRUE(await_key_wait());
  EXPECT_TRUE(
      loop_ends_with({"AT+ZQVLOOP=1,2,8,2,3,0", "AT+ZQVLOOP=4,,,,,,4,4"}));
  EXPECT_EQ(pass_disabled.load(), 0);
  // Pulling the jack must stop the loop and disable the pass again, even though a headset had been
  // found before.
  set_jack("0");
  EXPECT_TRUE(loop_ends_with({"AT+ZQVLOOP=0,0,0,0,0,0"}));
  EXPECT_EQ(pass_disabled.load(), 1);
  // Another type of headset: the loop's second field changes from 2 to 4 and the last device field
  // from 4 to 1.
  set_jack("2");
  EXPECT_TRUE(
      loop_ends_with({"AT+ZQVLOOP=1,4,8,2,3,0", "AT+ZQVLOOP=4,,,,,,4,1"}));
  // The keys are held back until the worker has the device open, as events sent earlier would
  // reach no reader.
  EXPECT_TRUE(eventually([&] { return sim_input_readers(keys_) >= 1; }));
  // Down, up and down again are three changes, and the third one passes the item without an
  // operator's key.
  for (int value : {1, 0, 1}) key(keys_, value);
  EXPECT_EQ(finish(run), 1);
  EXPECT_EQ(phone_verdict(13), 1);
  // The closing command repeats the fields of the loop opened last, with the 4 of jack state "2",
  // not the 2 of the first one.
  EXPECT_EQ(modem_loop().back(), "AT+ZQVLOOP=0,4,8,2,3,0");
}

TEST_F(HeadsetDeviceTest, JackNodeWithoutKeyDeviceFailsAtOnce) {
  // The jack says "plugged in", but no device can deliver its keys. No key is pressed here: the
  // item has to end with a fail by itself.
  set_jack("1");
  auto run = start(test_headset_start);
  EXPECT_EQ(finish(run), 2);
  EXPECT_EQ(phone_verdict(13), 2);
}

TEST_F(HeadsetDeviceTest, JackEventsWithAndWithoutMicrophone) {
  struct event_case {
    const char* what;
    int mic;
    const char* device_cmd;
  };
  const event_case cases[] = {
      {"with microphone", 1, "AT+ZQVLOOP=4,,,,,,4,4"},
      {"without microphone", 0, "AT+ZQVLOOP=4,,,,,,4,1"},
  };
  for (const event_case& c : cases) {
    // The configuration is loaded again in each round, before the two sensor lines are added to
    // it.
    use_config(kFourKeys);
    // The names in these two lines must equal those of the simulated devices created below, as
    // that is how the item finds them.
    ASSERT_EQ(parse_sensor_entries("sensor\tHdk\tsim-headset-keys"), 0);
    ASSERT_EQ(parse_sensor_entries("sensor\tHde\tsim-headset-jack"), 0);
    keys_ = sim_input_create(2, "sim-headset-keys", nullptr, 0);
    jack_ = sim_input_create(3, "sim-headset-jack", nullptr, 0);
    ASSERT_NE(keys_, nullptr);
    ASSERT_NE(jack_, nullptr);
    auto run = start(test_headset_start);
    EXPECT_TRUE(await_key_wait());
    // Both devices need a reader before the switches move, or the insertion would be missed and
    // the loop would never start.
    EXPECT_TRUE(eventually([&] {
      return sim_input_readers(keys_) >= 1 && sim_input_readers(jack_) >= 1;
    }));
    // The two switches form one report, closed by SYN_REPORT, so the worker can judge them
    // together. With the microphone switch at 0 the last device field is 1, otherwise 4.
    sim_input_event(jack_, EV_SW, SW_HEADPHONE_INSERT, 1);
    sim_input_event(jack_, EV_SW, SW_MICROPHONE_INSERT, c.mic);
    sim_input_event(jack_, EV_SYN, SYN_REPORT, 0);
    EXPECT_TRUE(loop_ends_with({"AT+ZQVLOOP=1,1,8,2,3,0", c.device_cmd}))
        << c.what;
    EXPECT_EQ(pass_disabled.load(), 0) << c.what;
    for (int value : {1, 0, 1}) key(keys_, value);
    EXPECT_EQ(finish(run), 1) << c.what;
    EXPECT_EQ(modem_loop().back(), "AT+ZQVLOOP=0,1,8,2,3,0") << c.what;
    sim_input_destroy(keys_);
    sim_input_destroy(jack_);
    // Cleared so that the tear-down does not destroy the same devices a second time.
    keys_ = jack_ = nullptr;
  }
}

}  // namespace
