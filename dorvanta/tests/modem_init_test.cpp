// The modem start-up sequence against the fake modem.
#include <android/log.h>
#include <cutils/properties.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <thread>

#include <string>
#include <vector>

#include "at_channel.h"
#include "log_records.h"
#include "modem_fixture.h"

namespace {

// Any family other than "lte" switches the property to "0". A null count writes no count property,
// which is how the count_missing row leaves it as it was.
void set_modem(const char* family, const char* count) {
  property_set("persist.modem.l.enable",
               strcmp(family, "lte") == 0 ? "1" : "0");
  if (count != nullptr)
    property_set(
        strcmp(family, "lte") == 0 ? "ro.modem.l.count" : "ro.modem.w.count",
        count);
}

struct SequenceCase {
  const char* name;
  const char* family;
  const char* sims;
  // An empty list means that the sequence must send nothing and leave the modem not ready.
  std::vector<std::string> commands;
};

// A second SIM adds AT+SMMSWAP=0 right after the first AT and an AT+CGSN on channel 4, so lte
// grows from 7 to 9 commands. The lte rows ask for three calibration texts and end with the
// capability query; the w rows ask for two and end with AT+SFUN=2 once per SIM.
const SequenceCase kSequences[] = {
    {"lte_one_sim",
     "lte",
     "1",
     {"/dev/stty_lte1 AT", "/dev/stty_lte1 AT+CGMR",
      "/dev/stty_lte1 AT+SGMR=1,0,3,0", "/dev/stty_lte1 AT+SGMR=1,0,3,1",
      "/dev/stty_lte1 AT+SGMR=1,0,3,3", "/dev/stty_lte1 AT+CGSN",
      "/dev/stty_lte1 AT+ZQCAPABILITY=51,0"}},
    {"lte_two_sims",
     "lte",
     "2",
     {"/dev/stty_lte1 AT", "/dev/stty_lte1 AT+SMMSWAP=0",
      "/dev/stty_lte1 AT+CGMR", "/dev/stty_lte1 AT+SGMR=1,0,3,0",
      "/dev/stty_lte1 AT+SGMR=1,0,3,1", "/dev/stty_lte1 AT+SGMR=1,0,3,3",
      "/dev/stty_lte1 AT+CGSN", "/dev/stty_lte4 AT+CGSN",
      "/dev/stty_lte1 AT+ZQCAPABILITY=51,0"}},
    {"w_one_sim",
     "w",
     "1",
     {"/dev/stty_w1 AT", "/dev/stty_w1 AT+CGMR", "/dev/stty_w1 AT+SGMR=1,0,3,0",
      "/dev/stty_w1 AT+SGMR=1,0,3,1", "/dev/stty_w1 AT+CGSN",
      "/dev/stty_w1 AT+SFUN=2"}},
    {"w_two_sims",
     "w",
     "2",
     {"/dev/stty_w1 AT", "/dev/stty_w1 AT+SMMSWAP=0", "/dev/stty_w1 AT+CGMR",
      "/dev/stty_w1 AT+SGMR=1,0,3,0", "/dev/stty_w1 AT+SGMR=1,0,3,1",
      "/dev/stty_w1 AT+CGSN", "/dev/stty_w4 AT+CGSN", "/dev/stty_w1 AT+SFUN=2",
      "/dev/stty_w4 AT+SFUN=2"}},
    {"no_sim", "lte", "0", {}},
    {"three_sims", "w", "3", {}},
    {"count_missing", "w", nullptr, {}},
};

// Each row runs as a test of its own, so SetUp and TearDown reset the modem state between rows.
class SequenceTable : public ModemTest,
                      public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTable, SendsTheFamilysCommandsInOrder) {
  const SequenceCase& c = GetParam();
  set_modem(c.family, c.sims);
  modem_init_func(nullptr);
  EXPECT_EQ(received(), c.commands);
  EXPECT_EQ(modem_is_ready(), c.commands.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Families, SequenceTable,
                         ::testing::ValuesIn(kSequences), [](const auto& info) {
                           // The row name becomes part of the test name, so it must be unique and
                           // made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST_F(ModemTest, TextsAreFilledFromTheReplies) {
  set_modem("lte", "2");
  // Only the version reply is set here; the other texts come from replies the fake gives by
  // itself.
  modem_.set_reply("AT+CGMR", "\r\nVER_1\r\nOK\r\n");
  modem_init_func(nullptr);
  ASSERT_EQ(modem_is_ready(), 1);
  EXPECT_STREQ(test_modem_get_ver(), "VER_1");
  EXPECT_STREQ(g_modem.cali_info[0], "+SGMR: 0x0000ffffBIT");
  EXPECT_STREQ(g_modem.cali_info[1], "+SGMR: 0x0000fff0BIT");
  // The entries are positions, not the last number of the command: lte asks for 0, 1 and 3, and
  // the third answer lands in entry 2.
  EXPECT_STREQ(g_modem.cali_info[2], "+SGMR: 0x00000003BIT");
  EXPECT_STREQ(g_modem.imei1, "860000000000011");
  EXPECT_STREQ(g_modem.imei2, "860000000000029");
  EXPECT_EQ(test_modem_getlteconf(), 7);
}

TEST_F(ModemTest, FailingCommandStopsTheSequenceAndLeavesTheModemNotReady) {
  set_modem("lte", "1");
  modem_.set_reply("AT+SGMR=1,0,3,0", "\r\nERROR\r\n");
  modem_init_func(nullptr);
  EXPECT_EQ(modem_is_ready(), 0);
  // The failing command being the last one received shows that nothing was sent after it; the
  // texts of the later steps stay empty as the reset left them.
  EXPECT_EQ(received().back(), "/dev/stty_lte1 AT+SGMR=1,0,3,0");
  EXPECT_STREQ(g_modem.cali_info[1], "");
  EXPECT_STREQ(g_modem.imei1, "");
  // The mutex was released.
  EXPECT_EQ(pthread_mutex_trylock(&g_modem.mutex), 0);
  // The successful trylock made this thread the owner, so the mutex is given back before TearDown
  // resets the state.
  pthread_mutex_unlock(&g_modem.mutex);
}

TEST_F(ModemTest, FailingCapabilityQueryLeavesTheModemNotReady) {
  set_modem("lte", "1");
  // An ERROR to the last lte command still counts as a failed start, unlike an OK reply whose
  // numbers do not match, which leaves the modem ready with a value of 0.
  modem_.set_reply("AT+ZQCAPABILITY=51,0", "\r\nERROR\r\n");
  modem_init_func(nullptr);
  EXPECT_EQ(received().back(), "/dev/stty_lte1 AT+ZQCAPABILITY=51,0");
  EXPECT_EQ(modem_is_ready(), 0);
  EXPECT_EQ(test_modem_getlteconf(), 0);
  EXPECT_EQ(pthread_mutex_trylock(&g_modem.mutex), 0);
  pthread_mutex_unlock(&g_modem.mutex);
}

TEST_F(ModemTest, FailingSimSwitchOnDoesNotStopTheSequence) {
  set_modem("w", "2");
  // The channel after the @ limits the error to the first SIM, so the command on stty_w4 can show
  // that the sequence went on.
  modem_.set_reply("AT+SFUN=2@/dev/stty_w1", "\r\nERROR\r\n");
  modem_init_func(nullptr);
  EXPECT_EQ(received().back(), "/dev/stty_w4 AT+SFUN=2");
  EXPECT_EQ(modem_is_ready(), 1);
}

TEST_F(ModemTest, CapabilityIsKeptOnlyForTheAskedPair) {
  struct {
    const char* reply;
    int conf;
  } cases[] = {
      {"\r\n+ZQCAPABILITY: 51,0,7\r\nOK\r\n", 7},
      {"\r\n+ZQCAPABILITY: 52,0,7\r\nOK\r\n", 0},
      {"\r\n+ZQCAPABILITY: 51,1,7\r\nOK\r\n", 0},
      {"\r\n+OTHER: 51,0,7\r\nOK\r\n", 0},
      {"\r\n+ZQCAPABILITY: 51,0\r\nOK\r\n", 0},
  };
  for (const auto& c : cases) {
    // Without the reset the 7 of the first row would still be there for the rows that expect 0,
    // and the ready flag would prove nothing.
    modem_state_reset();
    set_modem("lte", "1");
    modem_.set_reply("AT+ZQCAPABILITY=51,0", c.reply);
    modem_init_func(nullptr);
    EXPECT_EQ(test_modem_getlteconf(), c.conf) << c.reply;
    EXPECT_EQ(modem_is_ready(), 1);
  }
}

TEST_F(ModemTest, CalibrationTextOfFullLengthStillGetsItsSuffix) {
  set_modem("w", "1");
  // With "BIT" and the terminator this is (MODEM_TEXT_SIZE - 4) + 3 + 1, exactly the size of the
  // text. The second reply is one byte longer and must be refused, not cut.
  std::string longest(MODEM_TEXT_SIZE - 4,
                      'c');  // leaves room for "BIT" and the terminator
  modem_.set_reply("AT+SGMR=1,0,3,0", longest + "\r\nOK\r\n");
  modem_.set_reply("AT+SGMR=1,0,3,1", longest + "c\r\nOK\r\n");
  modem_init_func(nullptr);
  EXPECT_EQ(std::string(g_modem.cali_info[0]), longest + "BIT");
  EXPECT_EQ(modem_is_ready(), 0);  // one byte more does not fit
}

}  // namespace

namespace {

TEST(InitModemType, WaitsForTheChannelAndLogsOneFailurePerStreak) {
  ScratchRoot root;
  root.mkdirs("/dev");
  modem_state_reset();
  property_set("persist.modem.l.enable", "1");
  property_set("ro.modem.l.count", "1");
  LogRecords log;

  // Shared with the thread by value, because a detached waiter may outlive this test and must
  // still have a promise to set.
  auto result = std::make_shared<std::promise<int>>();
  auto done = result->get_future();
  std::thread waiter([result] { result->set_value(initModemType()); });
  const std::string failed = "open /dev/stty_lte2 = -1";
  bool failed_once = false;
  // Polls for the first logged failure, up to 2000 times with a sleep of 1 ms, so the fake is
  // started only after the retry loop is known to be running.
  for (int i = 0; i < 2000 && !failed_once; i++) {
    failed_once = log.has(failed);
    if (!failed_once) usleep(1000);
  }
  // Not a synchronisation: the retry loop runs about 50 more times here.
  usleep(50 * 1000);
  FakeModem modem;
  std::string why;
  bool started = modem.start({"/dev/stty_lte2"}, &why);
  bool ended = started && done.wait_for(std::chrono::seconds(10)) ==
                              std::future_status::ready;
  // The thread is settled before the first ASSERT, since an ASSERT returns from the test and
  // destroying a joinable std::thread ends the process.
  if (ended)
    waiter.join();
  else
    waiter.detach();  // it retries until the process ends; the test fails below

  ASSERT_TRUE(started) << why;
  ASSERT_TRUE(ended);
  EXPECT_TRUE(failed_once);
  EXPECT_EQ(done.get(), 0);
  // The loop failed many times while the channel was missing, yet the streak may leave only one
  // record.
  EXPECT_EQ(log.count(failed), 1u);
  EXPECT_EQ(log.count("open /dev/stty_lte2 = "),
            2u);  // the failure and the open
}

// What each start-up step keeps of a reply, fed straight from memory.
TEST(ModemReplies, EachStepKeepsWhatFitsItsText) {
  struct row {
    const char* what;
    // A plain function pointer, which the lambdas below convert to because they capture nothing;
    // they hide the index that two of the steps take.
    int (*take)(const std::string&);
    std::string reply;
    int ret;
    // Points into g_modem, so it shows what the step wrote when it is read after the call.
    const char* text;  // the text the step fills
    std::string want;
  };
  auto version = [](const std::string& r) {
    return modem_take_version(r.data(), r.size());
  };
  auto cali2 = [](const std::string& r) {
    return modem_take_cali(2, r.data(), r.size());
  };
  auto imei2 = [](const std::string& r) {
    return modem_take_imei(1, r.data(), r.size());
  };
  // The limits count the terminator: a version of MODEM_TEXT_SIZE - 1 bytes just fits, while a
  // calibration text of MODEM_TEXT_SIZE - 3 bytes fills the whole text once "BIT" is added and
  // leaves no room for it. A refused reply leaves the text empty.
  const row rows[] = {
      {"version", version, "VER_1", 0, g_modem.version, "VER_1"},
      {"version that fills the text", version,
       std::string(MODEM_TEXT_SIZE - 1, 'v'), 0, g_modem.version,
       std::string(MODEM_TEXT_SIZE - 1, 'v')},
      {"version one byte over", version, std::string(MODEM_TEXT_SIZE, 'v'), -1,
       g_modem.version, ""},
      {"calibration gets BIT", cali2, "+SGMR: 0x3", 0, g_modem.cali_info[2],
       "+SGMR: 0x3BIT"},
      {"calibration without room for BIT", cali2,
       std::string(MODEM_TEXT_SIZE - 3, 'c'), -1, g_modem.cali_info[2], ""},
      {"second IMEI", imei2, "860000000000029", 0, g_modem.imei2,
       "860000000000029"},
      {"IMEI over its 128 bytes", imei2, std::string(MODEM_IMEI_SIZE, '8'), -1,
       g_modem.imei2, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    modem_state_reset();
    EXPECT_EQ(r.take(r.reply), r.ret);
    EXPECT_EQ(std::string(r.text), r.want);
  }
  modem_state_reset();
  // Both indexes are one past the last: calibration texts are 0 to 2 and IMEIs 0 and 1.
  EXPECT_EQ(modem_take_cali(3, "x", 1), -1);
  EXPECT_EQ(modem_take_imei(2, "x", 1), -1);
}

TEST(ModemReplies, CapabilityNeedsFiftyOneAndZeroBeforeTheValue) {
  struct row {
    const char* reply;
    int conf;
  } rows[] = {
      {"+ZQCAPABILITY: 51,0,7", 7},
      {"+ZQCAPABILITY: 52,0,7", 0},
      {"+ZQCAPABILITY: 51,1,7", 0},
      {"+ZQCAPABILITY 51,0,7", 0},  // no colon after the name
      {"+OTHER: 51,0,7", 0},
      {"+ZQCAPABILITY: 51,0", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.reply);
    modem_state_reset();
    // A reply that does not match is still no error, so the step returns 0 for every row and only
    // the stored value differs.
    EXPECT_EQ(modem_take_lte_conf(r.reply, strlen(r.reply)), 0);
    EXPECT_EQ(test_modem_getlteconf(), r.conf);
  }
}

}  // namespace
