// The SIM test and pretest and the telephony test against the fake modem:
// the reply parsers, what each screen shows, and the commands in order.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <cutils/properties.h>

#include <string>
#include <vector>

#include "common/key_queue.h"
#include "common/text_ui.h"
#include "item_phone.h"
#include "item_sim_tel.h"
#include "modem_fixture.h"
#include "text_record.h"

namespace {

using strings = std::vector<std::string>;

// The prefix may stand anywhere in the reply and whatever follows the first number is ignored, so
// "junk+EUICC: 0,2" gives 0. A missing colon or a value that is no digit gives -1, which keeps an
// unreadable reply apart from the real state 0.
TEST(SimReplyTest, PresenceFromTheEuiccReply) {
  struct sim_case {
    const char* reply;
    int state;
  };
  const sim_case cases[] = {
      {"+EUICC: 0", 0}, {"+EUICC: 1", 1},       {"ERROR", -1},
      {"+CPIN: 0", -1}, {"+EUICC: ", -1},       {"+EUICC:x", -1},
      {"", -1},         {"junk+EUICC: 0,2", 0}, {"+EUICC 0", -1},
  };
  for (const sim_case& c : cases) {
    SCOPED_TRACE(c.reply);
    // The parser gets a writable copy of each row instead of the string literal itself.
    char reply[64];
    snprintf(reply, sizeof(reply), "%s", c.reply);
    EXPECT_EQ(sim_state_from_reply(reply), c.state);
  }
}

// Both numbers count: the first must be 2 and the second 1, 5 or 8. So "+CREG: 1,1" is not
// registered although its second number is 1, and fields after the second change nothing.
TEST(SimReplyTest, RegistrationFromTheCregReply) {
  struct creg_case {
    const char* reply;
    int registered;
  };
  const creg_case cases[] = {
      {"+CREG: 2,1", 1}, {"+CREG: 2,5", 1},
      {"+CREG: 2,8", 1}, {"+CREG: 1,1", 0},
      {"+CREG: 2,2", 0}, {"+CREG: 0,1", 0},
      {"+CREG: 2", 0},   {"+CREG", 0},
      {"OK", 0},         {"", 0},
      {"+CREG: x,1", 0}, {"+CREG: 2,1,\"00A1\",\"1B2C\",7", 1},
  };
  for (const creg_case& c : cases) {
    SCOPED_TRACE(c.reply);
    char reply[64];
    snprintf(reply, sizeof(reply), "%s", c.reply);
    EXPECT_EQ(creg_registered(reply), c.registered);
  }
}

class SimTelTest : public ItemTest {
 protected:
  // The fake modem must be running before the ready flag goes up, because the items send commands
  // only once they see that flag.
  void SetUp() override {
    ItemTest::SetUp();
    modem_state_reset();
    sim_test_reset();
    std::string why;
    ASSERT_TRUE(modem_.start(all_modem_channels(), &why)) << why;
    g_modem.type = MODEM_LTE;
    g_modem.sim_count = 2;
    // The item reads this flag while running beside the test, so the release store makes the type
    // and SIM count set above visible first.
    __atomic_store_n(&g_modem.ready, 1, __ATOMIC_RELEASE);
    property_set("persist.modem.l.enable", "1");
    property_set("persist.radio.ssda.testmode", "");
    // A reply set for a bare command serves every channel. A test can override one channel by
    // adding "@" and the device path, as the absent second SIM does.
    modem_.set_reply("AT+EUICC?", "\r\n+EUICC: 0\r\nOK\r\n");
    modem_.set_reply("AT+CREG?", "\r\n+CREG: 2,1\r\nOK\r\n");
  }
  void TearDown() override {
    modem_.stop();
    sim_test_reset();
    modem_state_reset();
    ItemTest::TearDown();
  }
  // Channel and command are joined into one string, so a single comparison checks which port was
  // used, what was sent and in which order.
  strings received() {
    strings out;
    for (const FakeModemCommand& c : modem_.journal())
      out.push_back(c.channel + " " + c.command);
    return out;
  }
  // Counts exact matches over all channels; a command that merely begins the same way is not
  // counted.
  size_t count_of(const std::string& command) {
    size_t n = 0;
    for (const FakeModemCommand& c : modem_.journal())
      n += c.command == command;
    return n;
  }

  FakeModem modem_;
};

// Only the second SIM's channel answers 1, so the first row still shows success while the verdict
// is 2. s_sim_state ends at 1, one SIM found out of two.
TEST_F(SimTelTest, SecondSimAbsentFailsWithBothRows) {
  modem_.set_reply("AT+EUICC?@/dev/stty_lte4", "\r\n+EUICC: 1\r\nOK\r\n");
  TextRecord rec;
  auto run = start(test_sim_start);
  EXPECT_EQ(finish(run), 2);
  EXPECT_EQ(phone_verdict(15), 2);
  EXPECT_EQ(s_sim_state, 1);
  struct row_case {
    int row;
    int color;
    const char* text;
  };
  const row_case rows[] = {
      {6, UI_COLOR_WHITE, "检测SIM卡1"}, {7, UI_COLOR_GREEN, "成功"},
      {9, UI_COLOR_WHITE, "检测SIM卡2"}, {10, UI_COLOR_RED, "失败"},
      {12, UI_COLOR_RED, "测试失败!"},   {4, UI_COLOR_WHITE, "检测结果:"},
  };
  for (const row_case& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(rec.at_row(r.row).text, r.text);
    EXPECT_EQ(rec.at_row(r.row).color, r.color);
  }
  // The whole journal is compared, so a repeated query or a swapped channel order fails here too.
  EXPECT_EQ(received(),
            (strings{"/dev/stty_lte1 AT+EUICC?", "/dev/stty_lte4 AT+EUICC?"}));
}

TEST_F(SimTelTest, BothSimsPresentPass) {
  auto run = start(test_sim_start);
  EXPECT_EQ(finish(run), 1);
  EXPECT_EQ(phone_verdict(15), 1);
  EXPECT_EQ(s_sim_state, 2);
}

// The pause marker holds back the first SIM's reply for 300 ms, which leaves time to press the key
// while that query is still unanswered.
TEST_F(SimTelTest, OperatorEndsTheCheckBeforeTheSecondSim) {
  modem_.set_pause_ms(300);
  modem_.set_reply("AT+EUICC?", "\\p\r\n+EUICC: 0\r\nOK\r\n");
  TextRecord rec;
  auto run = start(test_sim_start);
  ASSERT_TRUE(await_key_wait());
  // Pressing before the first query has arrived could end the item with an empty journal, and the
  // comparison below would fail.
  ASSERT_TRUE(modem_.wait_commands(1, 10000));
  press(KEY_CODE_POWER);
  EXPECT_EQ(finish(run), 2);
  EXPECT_EQ(phone_verdict(15), 2);
  EXPECT_EQ(received(), strings{"/dev/stty_lte1 AT+EUICC?"});
  // The rows for the single SIMs start at row 6, so no text from there down means that no SIM
  // result was drawn after the operator ended the test.
  for (const shown_text& t : rec.texts()) EXPECT_LT(t.row, 6) << t.text;
}

// Not ready is no failure: the item returns 0 and leaves the stored verdict at 0, so the test
// still counts as not done.
TEST_F(SimTelTest, LteModemNotReadySendsAndStoresNothing) {
  __atomic_store_n(&g_modem.ready, 0, __ATOMIC_RELEASE);
  TextRecord rec;
  auto run = start(test_sim_start);
  EXPECT_EQ(finish(run), 0);
  EXPECT_EQ(phone_verdict(15), 0);
  EXPECT_TRUE(received().empty());
  EXPECT_EQ(rec.at_row(2).text, "后台正在打开SIM卡,请稍候测试");
}

// The pretest is called directly and needs no key. Its second call brings s_sim_state from 2 to 1,
// so the count starts afresh on each call instead of adding up.
TEST_F(SimTelTest, PretestStoresWithoutDrawing) {
  TextRecord rec;
  EXPECT_EQ(test_sim_pretest(), 1);
  EXPECT_EQ(phone_verdict(15), 1);
  modem_.set_reply("AT+EUICC?@/dev/stty_lte1", "\r\nERROR\r\n");
  EXPECT_EQ(test_sim_pretest(), 2);
  EXPECT_EQ(phone_verdict(15), 2);
  EXPECT_EQ(s_sim_state, 1);
  EXPECT_TRUE(rec.texts().empty());
}

// Only test mode "3" selects the 21,254 command and the 10086 call; an empty value and "1" share
// the other pair.
TEST_F(SimTelTest, TelephonyCommandsPerLteOnly) {
  struct tel_case {
    const char* testmode;
    const char* test_modem;
    const char* dial;
    const char* prompt;
  };
  const tel_case cases[] = {
      {"3", "AT+ZQTESTMODEM=21,254", "ATD10086;", "10086拨打中....."},
      {"", "AT+ZQTESTMODEM=15,10", "ATD112@1,#;", "112拨打中....."},
      {"1", "AT+ZQTESTMODEM=15,10", "ATD112@1,#;", "112拨打中....."},
  };
  for (const tel_case& c : cases) {
    SCOPED_TRACE(c.testmode);
    property_set("persist.radio.ssda.testmode", c.testmode);
    // The journal keeps growing over the rows, so its length is noted here and the older commands
    // are cut off before comparing.
    size_t before = received().size();
    TextRecord rec;
    auto run = start(test_tel_start);
    ASSERT_TRUE(await_key_wait());
    press(KEY_CODE_VOLUMEDOWN);
    EXPECT_EQ(finish(run), 1);
    EXPECT_EQ(phone_verdict(26), 1);
    strings got = received();
    got.erase(got.begin(), got.begin() + (long)before);
    const std::string ch = "/dev/stty_lte2 ";
    // Registration is asked for before dialling, and one query is enough because the default reply
    // "2,1" counts as registered. The hang-up must come after the dial and audio commands.
    EXPECT_EQ(got,
              (strings{ch + "AT+SFUN=2", ch + "AT+SFUN=5", ch + c.test_modem,
                       ch + "AT+SFUN=4", ch + "AT+CREG?", ch + c.dial,
                       ch + "AT+SSAM=1", ch + "ATH", ch + "AT"}));
    EXPECT_EQ(rec.at_row(2).text, c.prompt);
    EXPECT_EQ(rec.at_row(3).text, "请注意通话语音");
    EXPECT_EQ(rec.at_row(4).text, "已经拨出....");
  }
}

// No key is pressed: the item has to end by itself once the stack command is refused.
TEST_F(SimTelTest, StackThatDoesNotOpenFailsWithoutRegistration) {
  modem_.set_reply("AT+SFUN=4", "\r\nERROR\r\n");
  TextRecord rec;
  auto run = start(test_tel_start);
  EXPECT_EQ(finish(run), 2);
  EXPECT_EQ(phone_verdict(26), 2);
  EXPECT_EQ(count_of("AT+CREG?"), 0u);
  EXPECT_EQ(rec.at_row(4).text, "打开协议栈失败,请稍后测试");
  EXPECT_EQ(rec.at_row(4).color, UI_COLOR_RED);
}

TEST_F(SimTelTest, NoRegistrationWithinTheWaitFails) {
  // Roaming registers; home mode 1 never does.
  modem_.set_reply("AT+CREG?", "\r\n+CREG: 1,1\r\nOK\r\n");
  auto run = start(test_tel_start);
  EXPECT_EQ(finish(run, std::chrono::seconds(60)), 2);
  EXPECT_EQ(phone_verdict(26), 2);
  // 101 s at a 2 s pace: at most 52 tries, none dialled.
  EXPECT_GE(count_of("AT+CREG?"), 2u);
  // Tries at 0, 2, ... 100 s make 51, so the bound leaves room for one more.
  EXPECT_LE(count_of("AT+CREG?"), 52u);
  // The fixture leaves the test mode empty, so this is the dial command that would have been sent.
  EXPECT_EQ(count_of("ATD112@1,#;"), 0u);
}

}  // namespace
