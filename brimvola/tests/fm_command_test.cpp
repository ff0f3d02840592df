// Command 13 on the simulated receiver "/dev/fm" and the audio pipe: the
// reply bytes, the records the receiver gets, the audio blocks, the scan
// and the station command 3 reads back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "audio_pipe_reader.h"
#include "common/audio_test_cmd.h"
#include "dispatch_request.h"
#include "fm_radio.h"
#include "log_sink.h"
#include "scratch_root.h"
#include "sleeper.h"
#include "verdicts.h"

namespace {

// Sends command 13 through the dispatcher to a receiver made of files: one sets the stations and
// failures, the other records what the receiver was told. A reader on the audio pipe collects the
// blocks sent beside it. The open descriptor and the station results in skd are globals that
// outlast a command, which lets command 3 read a scan's result, and which is why looping tests
// reset them between cases. Sleeps are replaced by a function that returns at once.
const char kConf[] = "/host/devices/fm.conf";
const char kLog[] = "/host/devices/fm.log";
const int kPipeWaitMs = 5000;

void no_sleep(long) {}

// A text as the FM commands send it: a zero-filled 100-byte block.
std::string block(const std::string& text) {
  std::string b = text;
  // Zeros fill the block up to its fixed size, so the expected strings can be joined and compared
  // with the pipe's bytes directly.
  b.resize(FM_AUDIO_BLOCK, '\0');
  return b;
}

// Request data often contains zero bytes, at which a plain literal would end. The list form keeps
// them: {1, 0, 0x03, 0xd4} gives four bytes.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back((char)b);
  return s;
}

class FmCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    test_table_clear();
    test_register_builtins();
    skd_reset();
    brim_set_sleeper(no_sleep);
    // The existence of this file is what makes the receiver present; a test removes it to get an
    // open error.
    root_.write("/dev/fm", "");
    root_.mkdirs("/dev/pipe");
    std::string why;
    // The reader has to be running before the first command, and its folder must exist, or the
    // test stops here.
    ASSERT_TRUE(pipe_.start(AUDIO_CTRL_PIPE, &why)) << why;
  }
  void TearDown() override {
    fm_radio_reset();
    pipe_.stop();
    brim_set_sleeper(nullptr);
    test_table_clear();
  }
  Reply fm(const std::string& data) { return dispatch(request(13, data)); }
  std::vector<std::string> device_log() {
    std::vector<std::string> lines;
    std::stringstream in(root_.read(kLog));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  int seeks() {
    int n = 0;
    // rfind() with position 0 can match at the start of the line alone, so this counts lines that
    // begin with the word.
    for (const std::string& l : device_log()) n += l.rfind("seek ", 0) == 0;
    return n;
  }
  // Everything the pipe got, once `blocks` blocks arrived (blocks written
  // back to back may come as one read) or the watchdog ran out.
  std::string piped(size_t blocks) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(kPipeWaitMs);
    for (;;) {
      std::vector<std::string> got = pipe_.commands();
      std::string all;
      for (const std::string& c : got) all += c;
      // The size is checked and not the number of reads, because two blocks may arrive in one. On
      // a timeout the partial data is returned, so the caller's comparison shows what did arrive.
      if (all.size() >= blocks * FM_AUDIO_BLOCK ||
          std::chrono::steady_clock::now() >= deadline)
        return all;
      // Waits for one read more than was just seen, so data that came in meanwhile ends the wait
      // at once.
      pipe_.wait_for(got.size() + 1, kPipeWaitMs);
    }
  }

  ScratchRoot root_;
  AudioPipeReader pipe_;
};

TEST_F(FmCommand, PlayRepliesTheStrengthOrFails) {
  struct Case {
    const char* what;
    const char* conf;  // nullptr: no receiver
    // Sub-command 1, then the frequency in tenths of a MHz as three bytes, highest first: 0x0003d4
    // is 980, or 98.0 MHz. All three count, so 0x0103d4 is 66516 and is refused, not taken as 980.
    std::string data;
    int count;
    // The strength in four bytes, highest first: 300 is 0x012c and arrives as 0, 0, 1, 0x2c. A
    // failed play has no reply bytes.
    std::string reply;
    const char* log;  // a text the log must hold
  } cases[] = {
      {"98.0 MHz, strength 80", "stations=980 strength=80",
       bytes({1, 0x00, 0x03, 0xd4}), 4, bytes({0, 0, 0, 0x50}),
       "-----------rsp[0] = 0 rsp[1] = 0 rsp[2]= 0 rsp[3] = 80  "},
      {"the band's top", "strength=300", bytes({1, 0, 0x04, 0x38}), 4,
       bytes({0, 0, 0x01, 0x2c}), nullptr},
      {"below the band", "", bytes({1, 0, 0x03, 0x66}), -1, "",
       "invalid freq! freq = 870"},
      {"above the band", "", bytes({1, 0, 0x04, 0x39}), -1, "",
       "invalid freq! freq = 1081"},
      {"a 24-bit frequency", "", bytes({1, 0x01, 0x03, 0xd4}), -1, "",
       "invalid freq! freq = 66516"},
      {"power up fails", "fail=up", bytes({1, 0, 0x03, 0xd4}), -1, "",
       "power up err! ret = -1"},
      {"tune fails", "fail=tune", bytes({1, 0, 0x03, 0xd4}), -1, "",
       "tune err! freq = 980, ret = -1"},
      {"strength fails", "fail=strength", bytes({1, 0, 0x03, 0xd4}), -1, "",
       "get rssi err! ret = -1"},
      {"no receiver", nullptr, bytes({1, 0, 0x03, 0xd4}), -1, "",
       "open err! fd = -1"},
  };
  for (const Case& c : cases) {
    // An open descriptor is kept from one command to the next, so without this reset the case
    // without a receiver would go on using the old one.
    fm_radio_reset();
    if (c.conf)
      root_.write(kConf, c.conf);
    else
      unlink(root_.host("/dev/fm").c_str());
    // A leftover value, so that the 0 checked after a failure shows the command cleared it.
    skd.fm_strength = 77;
    LogSink log;
    Reply r = fm(c.data);
    EXPECT_EQ(r.count, c.count) << c.what;
    EXPECT_EQ(r.bytes, c.reply) << c.what;
    if (c.log) {
      EXPECT_TRUE(log.has(c.log)) << c.what;
    }
    if (c.count < 0) {
      EXPECT_TRUE(log.has("Radio_Open or Radio_Play the fm open failll!!!"))
          << c.what;
      EXPECT_EQ(skd.fm_strength, 0u) << c.what;
    }
    root_.write("/dev/fm", "");
  }
}

TEST_F(FmCommand, PlayAndCloseSendTheirRecordsAndBlocks) {
  root_.write(kConf, "stations=980 strength=80");
  EXPECT_EQ(fm(bytes({1, 0, 0x03, 0xd4})).count, 4);
  EXPECT_EQ(piped(3), block("test_stream_route=4") + block("handleFm=1") +
                          block("connect=16777216;FM_Volume=11;"
                                "test_out_stream_route=4"));
  EXPECT_EQ(fm(bytes({2})).count, 0);
  EXPECT_EQ(fm_radio_fd(), -1);
  // The receiver's records hold the frequency lowest byte first, the reverse of the request: d4 03
  // is 0x03d4, or 980.
  EXPECT_EQ(device_log(), std::vector<std::string>({
                              "up 00 00 00 00 d4 03",
                              "tune 00 00 00 00 d4 03",
                              "strength -> 80",
                              "down 00 00 00 00",
                              "close",
                          }));
  // The reader keeps the blocks of the play command too, so those three are skipped to see what
  // closing added.
  EXPECT_EQ(piped(4).substr(3 * FM_AUDIO_BLOCK), block("handleFm=0"));
  // Closed already: the power down fails.
  LogSink log;
  EXPECT_EQ(fm(bytes({2})).count, -1);
  EXPECT_TRUE(log.has("power down err!"));
  // Other sub-commands answer nothing.
  EXPECT_EQ(fm(bytes({7})).count, 0);
}

TEST_F(FmCommand, AReopenKeepsTheOpenDescriptor) {
  // 0x0366 is 870, below the band. The device is opened before the frequency is refused, so the
  // failed command leaves a descriptor behind.
  EXPECT_EQ(fm(bytes({1, 0, 0x03, 0x66})).count, -1);  // stays open
  int fd = fm_radio_fd();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fm(bytes({1, 0, 0x03, 0x66})).count, -1);
  EXPECT_EQ(fm_radio_fd(), fd);
  EXPECT_EQ(fm(bytes({1, 0, 0x03, 0xf4})).count, 4);
  EXPECT_EQ(fm_radio_fd(), fd);
}

TEST_F(FmCommand, QueriesWithoutTheDeviceFail) {
  LogSink log;
  int a = 1, b = 2, c = 3;
  EXPECT_EQ(Radio_GetRssi(&a), -1);
  EXPECT_EQ(Radio_CheckStatus(&a, &b, &c), -1);
  EXPECT_EQ(log.count("open err! fd = -1"), 2);
  // A failed query leaves the caller's variable as it was.
  EXPECT_EQ(a, 1);
}

TEST_F(FmCommand, TheScanKeepsTheFirstUsableStation) {
  struct Case {
    const char* what;
    const char* conf;
    // A station counts up to strength 105, and 106 is already weak. A failed scan keeps the last
    // frequency it reached, or 875 if it found none. In the endless case a seek starts one step
    // higher and the tuner adds another, hence 2 per seek.
    int count, status, freq, strength;
    // The device is closed after a success and after a seek that fails. It stays open when the
    // scan ends because the tuner wrapped, did not move or hit the seek limit.
    bool left_open;
    int seeks;
    // Success is a 0, the frequency in two bytes and the strength in four: 0x03b6 is 950 and 0x50
    // is 80. After a failed scan the reply is a single 1.
    std::string station;  // command 3, code 21
  } cases[] = {
      {"the second station counts", "stations=900:120,950:80 strength=60", 0, 0,
       950, 80, false, 2, bytes({0, 0x03, 0xb6, 0, 0, 0, 0x50})},
      {"105 counts", "stations=1012:105", 0, 0, 1012, 105, false, 1,
       bytes({0, 0x03, 0xf4, 0, 0, 0, 0x69})},
      {"every station weak, the tuner wraps", "stations=900:120,950:106 wrap=1",
       -1, 1, 950, 106, true, 3, bytes({1})},
      {"every station weak up to the band edge", "stations=900:120", -1, 1, 900,
       120, false, 2, bytes({1})},
      {"the seek fails at once", "stations=", -1, 1, 875, 0, false, 1,
       bytes({1})},
      {"the seek does not move", "seek_stuck=980 strength=130", -1, 1, 980, 130,
       true, 2, bytes({1})},
      {"the status never reads", "stations=900:80 wrap=1 fail=status", -1, 1,
       900, 0, true, 2, bytes({1})},
      {"a tuner that never ends", "seek_step=1 strength=200", -1, 1,
       875 + 2 * FM_SCAN_MAX_SEEKS, 200, true, FM_SCAN_MAX_SEEKS, bytes({1})},
  };
  for (const Case& c : cases) {
    fm_radio_reset();
    skd_reset();
    root_.write(kConf, c.conf);
    // The receiver's log would otherwise grow over the cases, and seeks() counts its lines.
    unlink(root_.host(kLog).c_str());
    LogSink log;
    EXPECT_EQ(fm(bytes({0x20})).count, c.count) << c.what;
    EXPECT_EQ(skd.skd_fm_status_r, c.status) << c.what;
    EXPECT_EQ(skd.fm_freq, c.freq) << c.what;
    EXPECT_EQ((int)skd.fm_strength, c.strength) << c.what;
    EXPECT_EQ(fm_radio_fd() >= 0, c.left_open) << c.what;
    EXPECT_EQ(seeks(), c.seeks) << c.what;
    EXPECT_TRUE(log.has("status = " + std::to_string(c.status))) << c.what;
    Reply station = dispatch(request(3, bytes({21})));
    EXPECT_EQ(station.bytes, c.station) << c.what;
  }
}

TEST_F(FmCommand, AFoundStationIsPlayedThenClosed) {
  root_.write(kConf, "stations=900:120,950:80");
  LogSink log;
  EXPECT_EQ(fm(bytes({0x20})).count, 0);
  EXPECT_TRUE(log.has("seek channels success: [1]: freq:950 rssi:80"));
  EXPECT_TRUE(log.has("Num++: [0]: freq:900 rssi:120"));
  // The scan tunes to 875 (6b 03) and seeks from 876. It finds 900, whose 120 is too weak, and
  // goes on from 901. At 950 the strength of 80 is accepted, so that frequency is tuned once more
  // to play it before the power down.
  EXPECT_EQ(device_log(), std::vector<std::string>({
                              "up 00 00 00 00 6b 03",
                              "tune 00 00 00 00 6b 03",
                              "seek 00 00 00 00 01 00 6c 03 -> 900",
                              "tune 00 00 00 00 84 03",
                              "status -> 900 120",
                              "seek 00 00 00 00 01 00 85 03 -> 950",
                              "tune 00 00 00 00 b6 03",
                              "status -> 950 80",
                              "tune 00 00 00 00 b6 03",
                              "down 00 00 00 00",
                              "close",
                          }));
  // The found station sends the same three blocks as a play command, and the close adds the
  // fourth.
  EXPECT_EQ(piped(4), block("test_stream_route=4") + block("handleFm=1") +
                          block("connect=16777216;FM_Volume=11;"
                                "test_out_stream_route=4") +
                          block("handleFm=0"));
}

}  // namespace
