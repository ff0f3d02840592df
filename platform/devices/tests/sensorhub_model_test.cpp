// The simulated sensor hub: each command written to its command node is
// logged and answered on its answer node before the write returns.
#include <devices/device_seam.h>
#include <devices/sim_devices.h>
#include <fcntl.h>
#include <string.h>

#include <string>

#include "../src/sensorhub_rules.h"
#include "temp_phone_root.h"

namespace {

// Writes `cmd` the way the factory program does; the write's result.
ssize_t send(const char* cmd) {
  // A failed open returns -100, which callers can tell from the -1 of a refused write.
  int fd = phone_dev_open(SIM_SENSORHUB_CMD, O_WRONLY | O_NONBLOCK);
  if (fd < 0) return -100;
  ssize_t n = phone_dev_write(fd, cmd, strlen(cmd));
  phone_dev_close(fd);
  return n;
}

TEST(SensorHubModel, AnswersEachCommandByTheFirstMatchingRule) {
  TempPhoneRoot root;
  // The first match wins, so a narrow rule has to stand above its wildcard: "1 2 1" stops at the
  // rule answering 7, while "1 1 1" falls through to "1 *" and gets 2.
  ASSERT_EQ(sim_sensorhub_install("# rules\n"
                                  "answer 1 2 7\n"
                                  "answer 3 8 empty\n"
                                  "answer 3 4 absent\n"
                                  "answer 0 * keep\n"
                                  "answer 1 * 2\n"
                                  "answer 3 * 0\n"),
            0);
  // The cases share one root and their order matters, because "keep" leaves whatever the node
  // held. The first case sees the starting "0\n"; the later "0 8 5" sees the "0\n" that "3 1 1"
  // has just left.
  struct hub_case {
    const char* cmd;
    const char* answer;  // NULL: no answer node
  } cases[] = {
      {"0 1 1", "0\n"},  // keep
      {"1 1 1", "2\n"}, {"1 2 1", "7\n"}, {"3 1 1", "0\n"}, {"0 8 5", "0\n"},
      {"1 8", "2\n"},   {"3 8", ""},      {"1 4 1", "2\n"}, {"3 4 1", nullptr},
  };
  std::string log;
  for (const hub_case& c : cases) {
    EXPECT_EQ(send(c.cmd), (ssize_t)strlen(c.cmd)) << c.cmd;
    if (c.answer == nullptr)
      EXPECT_EQ(access(root.host(SIM_SENSORHUB_DATA).c_str(), F_OK), -1);
    else
      EXPECT_EQ(root.read(SIM_SENSORHUB_DATA), c.answer) << c.cmd;
    log += std::string("cmd ") + c.cmd + "\n";
  }
  EXPECT_EQ(root.read(SIM_SENSORHUB_LOG), log);
  EXPECT_EQ(root.read(SIM_SENSORHUB_CMD), "") << "the node keeps no text";
}

TEST(SensorHubModel, RefusesWhatIsNoCommandAndAnOpenWithoutANode) {
  TempPhoneRoot root;
  EXPECT_EQ(send("1 1 1"), -100) << "no node laid out";
  ASSERT_EQ(sim_sensorhub_install(nullptr), 0);
  // The empty text is a write of zero bytes, and it too must fail rather than return 0.
  for (const char* bad : {"", "1", "1  1", "x 1 1", "1 1 1 1", "1 1 ", "-1 1"})
    EXPECT_EQ(send(bad), -1) << "\"" << bad << "\"";
  // The node still holds its starting 0; an accepted command such as the "1 2 1" below would have
  // left 2.
  EXPECT_EQ(root.read(SIM_SENSORHUB_DATA), "0\n");
  // The result 6 counts the line end along with the five characters of the command.
  EXPECT_EQ(send("1 2 1\n"), 6) << "a line end is allowed";
  EXPECT_EQ(root.read(SIM_SENSORHUB_DATA), "2\n");
}

TEST(SensorHubRules, ParseCommandsStrictly) {
  sensorhub_command c;
  ASSERT_EQ(sensorhub_parse_command("0 8 6", 5, &c), 0);
  EXPECT_EQ(c.cmd, 0);
  EXPECT_EQ(c.type, 8);
  EXPECT_EQ(c.param, 6);
  EXPECT_EQ(c.has_param, 1);
  ASSERT_EQ(sensorhub_parse_command("3 8", 3, &c), 0);
  // With no third number, only has_param tells "3 8" from a command whose parameter is given.
  EXPECT_EQ(c.has_param, 0);
  EXPECT_EQ(sensorhub_parse_command("3 8 1", 3, &c), 0) << "the length counts";
  // 1234567890 fits a 32-bit int, so the parser's limit on a number is tighter than the range of
  // int.
  EXPECT_EQ(sensorhub_parse_command("1234567890 1", 12, &c), -1);
}

}  // namespace
