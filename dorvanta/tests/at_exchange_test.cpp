// AT exchanges against the fake modem: reply parsing, limits, time-outs and
// channel choice.
#include <fcntl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "at_channel.h"
#include "modem_fixture.h"

namespace {

// The monotonic clock is used so that setting the wall clock during a test cannot distort a
// measured time.
long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// One scripted reply and its outcome. expected is the length of the collected text, or -1 for a
// failed exchange; a null expected_rsp skips the text comparison.
struct ExchangeCase {
  const char* name;
  const char* reply;  // what the modem sends ("\p" pauses)
  size_t rsplen;      // 0: no reply buffer
  int expected;
  const char* expected_rsp;
};

// The three rows with an 8-byte buffer mark the limit: 7 characters fit beside the terminator and
// return 7, while 8 or 10 characters fail instead of being cut. A returned length leaves line ends
// out, so "abc" and "def" give 6. "BOOKED" shows that OK is recognised inside a word, and that
// such a final line is not collected, hence length 0.
const ExchangeCase kExchangeCases[] = {
    {"ten_characters_then_ok", "0123456789\r\nOK\r\n", 64, 10, "0123456789"},
    {"plain_error", "ERROR\r\n", 64, -1, ""},
    {"cme_error", "+CME ERROR: 3\r\n", 64, -1, ""},
    {"ok_inside_a_word_ends_as_success", "BOOKED\r\n", 64, 0, ""},
    {"lines_are_joined_without_line_ends", "abc\r\ndef\r\nOK\r\n", 64, 6,
     "abcdef"},
    {"leading_line_ends_are_skipped", "\r\n\r\n\nabc\r\nOK\r\n", 64, 3, "abc"},
    {"lines_split_across_reads", "012\\p34567\\p89\r\n\\pOK\r\n", 64, 10,
     "0123456789"},
    {"reply_longer_than_buffer", "0123456789\r\nOK\r\n", 8, -1, ""},
    {"reply_filling_all_but_the_terminator", "0123456\r\nOK\r\n", 8, 7,
     "0123456"},
    {"reply_of_exactly_the_buffer_size", "01234567\r\nOK\r\n", 8, -1, ""},
    {"no_reply_buffer", "abc\r\nOK\r\n", 0, 0, nullptr},
    {"prompt_is_collected_as_a_line", "\r\n> \\pOK\r\n", 64, 2, "> "},
};

// Joins the fake modem of ModemTest with one table row per test.
class ExchangeTable : public ModemTest,
                      public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeTable, ReturnsLengthAndCollectedText) {
  const ExchangeCase& c = GetParam();
  modem_.set_pause_ms(30);
  modem_.set_reply("AT+TEST", c.reply);
  char rsp[64];
  // The filler makes stray writes visible: with rsplen 8, bytes 8 to 63 must still be '#' after
  // the call.
  memset(rsp, '#', sizeof(rsp));
  char cmd[] = "AT+TEST";
  int ret = sendATCmd(0, cmd, c.rsplen ? rsp : nullptr, c.rsplen, 2);
  EXPECT_EQ(ret, c.expected);
  // After a failed exchange the buffer's text is left unchecked, so the empty expected_rsp of the
  // error rows is not a promise about its content.
  if (c.expected >= 0 && c.expected_rsp != nullptr) {
    EXPECT_STREQ(rsp, c.expected_rsp);
  }
  if (c.rsplen > 0) {
    // Nothing is ever written past the buffer given.
    for (size_t i = c.rsplen; i < sizeof(rsp); i++)
      ASSERT_EQ(rsp[i], '#') << "byte " << i;
  }
  // The whole list is compared, so a command sent twice or to another channel fails the test too.
  EXPECT_EQ(received(), std::vector<std::string>{"/dev/stty_lte1 AT+TEST"});
}

INSTANTIATE_TEST_SUITE_P(Replies, ExchangeTable,
                         ::testing::ValuesIn(kExchangeCases),
                         [](const auto& info) {
                           // The row name becomes part of the test name, so it must be unique and
                           // made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST_F(ModemTest, SilentModemTimesOut) {
  phone_time_set_scale(0.1);  // the 1 s time-out becomes 100 ms
  modem_.set_silent("AT+QUIET");
  char cmd[] = "AT+QUIET";
  char rsp[32] = {0};
  long start = now_ms();
  EXPECT_EQ(sendATCmd(0, cmd, rsp, sizeof(rsp), 1), -1);
  // The bound is far above the scaled 100 ms; it catches a hang without failing on a slow machine.
  EXPECT_LT(now_ms() - start, 5000);
}

TEST_F(ModemTest, ModemStoppingMidReplyCannotHangTheCaller) {
  phone_time_set_scale(0.1);
  // The reply has a complete line but no final OK or ERROR, so the exchange must end by its
  // time-out and report -1 despite the text received.
  modem_.set_reply("AT+HALF", "+HALF: 1\r\n");
  char cmd[] = "AT+HALF";
  char rsp[32] = {0};
  long start = now_ms();
  EXPECT_EQ(sendATCmd(0, cmd, rsp, sizeof(rsp), 1), -1);
  EXPECT_LT(now_ms() - start, 5000);
}

TEST_F(ModemTest, PhoneIdsOutsideTheTablesOpenNothing) {
  // Phone ids run from 0 to 3, so -1 and 4 are the nearest values outside the range.
  for (int id : {-1, 4, 100, -100}) {
    char cmd[] = "AT";
    EXPECT_EQ(sendATCmd(id, cmd, nullptr, 0, 1), -1) << id;
    EXPECT_EQ(telSendAt(id, cmd, nullptr, 0, 1), -1) << id;
  }
  // An empty list shows that the ids were refused before a command reached the modem.
  EXPECT_TRUE(received().empty());
}

TEST_F(ModemTest, ChannelFollowsFamilyPhoneAndKind) {
  // The rows follow 3 * phone + 1 for sendATCmd and 3 * phone + 2 for telSendAt: phone 3 gives
  // lte10, and phone 2 on the W family gives w8.
  struct {
    int family;
    int phone;
    bool tel;
    const char* channel;
  } cases[] = {
      {MODEM_LTE, 0, false, "/dev/stty_lte1"},
      {MODEM_LTE, 3, false, "/dev/stty_lte10"},
      {MODEM_LTE, 0, true, "/dev/stty_lte2"},
      {MODEM_LTE, 1, true, "/dev/stty_lte5"},
      {MODEM_W, 1, false, "/dev/stty_w4"},
      {MODEM_W, 2, true, "/dev/stty_w8"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    // The family is switched between exchanges in one test, so the channel has to be chosen anew
    // at the call and not remembered from an earlier one.
    g_modem.type = c.family;
    char cmd[] = "AT";
    int ret = c.tel ? telSendAt(c.phone, cmd, nullptr, 0, 2)
                    : sendATCmd(c.phone, cmd, nullptr, 0, 2);
    EXPECT_EQ(ret, 0) << c.channel;
    expected.push_back(std::string(c.channel) + " AT");
  }
  EXPECT_EQ(received(), expected);
}

TEST_F(ModemTest, MissingChannelFails) {
  modem_.stop();
  char cmd[] = "AT";
  EXPECT_EQ(sendATCmd(0, cmd, nullptr, 0, 1), -1);
  EXPECT_EQ(telSendAt(0, cmd, nullptr, 0, 1), -1);
}

TEST_F(ModemTest, ParallelExchangesKeepTheirOwnReplies) {
  // Replies arrive in pieces, so the two exchanges' reads interleave.
  modem_.set_pause_ms(2);
  // The part after '@' ties a reply to one channel, so the same command gets a different answer
  // per phone. The pieces "phone" and "zero" must come out joined as "phonezero", length 9.
  modem_.set_reply("AT+WHO@/dev/stty_lte1", "\r\nphone\\pzero\r\n\\pOK\r\n");
  modem_.set_reply("AT+WHO@/dev/stty_lte4", "\r\nphone\\pone\r\n\\pOK\r\n");
  // Each thread counts into its own integer, which is read after the joins, so no lock is needed.
  // Mismatches are counted rather than asserted in the threads, and 20 rounds give the exchanges
  // many chances to overlap.
  auto ask = [](int phone, const char* expected, int* mismatches) {
    for (int i = 0; i < 20; i++) {
      char cmd[] = "AT+WHO";
      char rsp[32] = {0};
      if (sendATCmd(phone, cmd, rsp, sizeof(rsp), 2) != (int)strlen(expected) ||
          strcmp(rsp, expected) != 0)
        (*mismatches)++;
    }
  };
  int bad0 = 0, bad1 = 0;
  std::thread t0(ask, 0, "phonezero", &bad0);
  std::thread t1(ask, 1, "phoneone", &bad1);
  t0.join();
  t1.join();
  EXPECT_EQ(bad0, 0);
  EXPECT_EQ(bad1, 0);
}

TEST_F(ModemTest, NullCommandFails) {
  char rsp[8];
  EXPECT_EQ(modem_send_at(0, nullptr, rsp, sizeof(rsp), 1), -1);
  EXPECT_EQ(tel_send_at(0, nullptr, rsp, sizeof(rsp), 1), -1);
}

// The line reader on a socket pair that the test writes into.
class LineReader : public ::testing::Test {
 protected:
  // fds_[0] is the end the reader uses and fds_[1] the end the test writes into.
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    at_reader_init(&reader_);
  }
  void TearDown() override {
    close(fds_[0]);
    // EndOfDataGivesNull closes the writing end itself and stores -1, which prevents a second
    // close here.
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void feed(const std::string& s) {
    ASSERT_EQ(write(fds_[1], s.data(), s.size()), (ssize_t)s.size());
  }
  // The line is copied into a string before the reader is used again, and null becomes "<null>" so
  // that both outcomes can be compared as text.
  std::string next() {
    char* line = at_reader_next(&reader_, fds_[0], 2000);
    return line == nullptr ? "<null>" : line;
  }
  int fds_[2] = {-1, -1};
  at_line_reader reader_;
};

// A prompt carries no line end, so the reader must hand it out without waiting for one. In "xyz> "
// it also ends the text before it, giving two lines.
TEST_F(LineReader, PromptIsALineOfItsOwn) {
  feed("abc\r\n> ");
  EXPECT_EQ(next(), "abc");
  EXPECT_EQ(next(), "> ");
  feed("xyz> ");
  EXPECT_EQ(next(), "xyz");
  EXPECT_EQ(next(), "> ");
}

// The full buffer is discarded as a whole: none of its characters may appear in front of "tail".
TEST_F(LineReader, BufferFullWithoutLineEndIsDropped) {
  feed(std::string(AT_LINE_BUFFER_SIZE, 'a'));
  feed("tail\n");
  EXPECT_EQ(next(), "tail");
}

// Text without a line end is not returned as a line when the other side closes.
TEST_F(LineReader, EndOfDataGivesNull) {
  feed("partial");
  close(fds_[1]);
  fds_[1] = -1;
  EXPECT_EQ(next(), "<null>");
}

TEST_F(LineReader, SilenceGivesNullAfterTheWait) {
  EXPECT_EQ(at_reader_next(&reader_, fds_[0], 50), nullptr);
}

// The same reader fed from memory: a line split over two feeds comes out
// whole, and a full buffer without a line end is dropped before the next.
TEST(LineReaderFromMemory, TakesLinesAcrossFeedsAndDropsAFullBuffer) {
  at_line_reader r;
  at_reader_init(&r);
  EXPECT_EQ(at_reader_feed(&r, "\r\nVER", 5), 5u);
  // The leading line end yields no empty line, and "VER" stays in the reader until the next feed
  // completes it.
  EXPECT_EQ(at_reader_take(&r), nullptr);
  EXPECT_EQ(at_reader_feed(&r, "_1\r\nOK\r\n", 8), 8u);
  EXPECT_STREQ(at_reader_take(&r), "VER_1");
  EXPECT_STREQ(at_reader_take(&r), "OK");
  EXPECT_EQ(at_reader_take(&r), nullptr);

  std::string full(AT_LINE_BUFFER_SIZE + 10, 'a');
  // The reader takes just what fits and returns that count, leaving the last 10 bytes to the
  // caller.
  EXPECT_EQ(at_reader_feed(&r, full.data(), full.size()),
            (size_t)AT_LINE_BUFFER_SIZE);
  // This call finds no line in the full buffer and empties it; without it there would be no room
  // for the next 5 bytes.
  EXPECT_EQ(at_reader_take(&r), nullptr);
  EXPECT_EQ(at_reader_feed(&r, "tail\n", 5), 5u);
  EXPECT_STREQ(at_reader_take(&r), "tail");
}

}  // namespace
