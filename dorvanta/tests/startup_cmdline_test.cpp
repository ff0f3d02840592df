// The kernel command line decides whether start-up waits for the modem.
#include <gtest/gtest.h>

#include "scratch_root.h"
#include "startup.h"

namespace {

struct CmdlineCase {
  const char* name;
  const char* cmdline;  // nullptr: no /proc/cmdline
  // The parser's return value, 0 when the key is found and -1 when not. It tells "modem= quiet",
  // found but empty, from a line without the key, as both leave an empty value.
  int found;
  const char* value;
  int waits;
};

const CmdlineCase kCases[] = {
    {"missing_file", nullptr, -1, "", 0},
    {"empty_file", "", -1, "", 0},
    {"last_word", "console=ttyS1 modem=shutdown", 0, "shutdown", 1},
    {"last_word_before_the_line_end", "console=ttyS1 modem=shutdown\n", 0,
     "shutdown", 1},
    {"followed_by_a_blank", "modem=shutdown quiet", 0, "shutdown", 1},
    {"longer_value", "quiet modem=shutdownx", 0, "shutdownx", 0},
    {"other_value", "modem=normal quiet", 0, "normal", 0},
    {"no_modem_key", "console=ttyS1 quiet", -1, "", 0},
    {"prefixed_key_matches_too", "androidboot.modem=shutdown", 0, "shutdown",
     1},
    {"empty_value", "modem= quiet", 0, "", 0},
};

// Each row gets a scratch root of its own, so the file is absent unless the row writes it.
class CmdlineTable : public ::testing::TestWithParam<CmdlineCase> {
 protected:
  ScratchRoot root_;
};

TEST_P(CmdlineTable, ValueAndModemWait) {
  const CmdlineCase& c = GetParam();
  if (c.cmdline != nullptr) root_.write("/proc/cmdline", c.cmdline);
  // The old content shows that the parser empties the buffer when the key is not found.
  char value[32] = "stale";
  EXPECT_EQ(factrory_parse_cmdline(value, sizeof(value)), c.found);
  EXPECT_STREQ(value, c.value);
  EXPECT_EQ(startup_modem_restarting(), c.waits);
}

INSTANTIATE_TEST_SUITE_P(Cmdlines, CmdlineTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST(Cmdline, LongValueIsCutToTheBuffer) {
  ScratchRoot root;
  root.write("/proc/cmdline", "modem=" + std::string(100, 'v'));
  // Eight bytes hold seven characters and the closing zero, and a cut value still counts as found.
  char value[8];
  EXPECT_EQ(factrory_parse_cmdline(value, sizeof(value)), 0);
  EXPECT_STREQ(value, "vvvvvvv");
}

}  // namespace
