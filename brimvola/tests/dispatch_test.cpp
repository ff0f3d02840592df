// The command table and dispatcher, command 0, the test-module loader and
// the commands that consult modules (7 and 21).
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cutils/properties.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "command_table.h"
#include "debug_mirror.h"
#include "dispatch_request.h"
#include "handlers.h"
#include "log_sink.h"
#include "module_loader.h"
#include "platform/wait_time.h"
#include "scratch_root.h"

namespace {

// Sends hand-built requests through the dispatcher and checks the returned count, the reply bytes
// and the captured log. The command table, the module list and the debug mirror are globals, so
// the fixture empties the first two before a test and all three after it. Tests that need a
// handler of their own put it on a slot the builtins leave free, such as 4, or overwrite a builtin
// on purpose. The module tests copy built libraries into the scratch root, load them and then go
// through the same dispatcher with command 7 or 21.
int six_bytes(unsigned char*, int, unsigned char* rsp, int) {
  memcpy(rsp, "abcdef", 6);
  return 6;
}

// Tests put a marker here before dispatching: a marker that survives proves the handler did not
// run, any other value is the data length it was given.
int g_seen_len;
int record_len(unsigned char*, int len, unsigned char*, int) {
  g_seen_len = len;
  return 0;
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    phone_time_set_scale(0.001);  // the sensors service's connection tries
    test_table_clear();
    // Registering on a used slot replaces its handler and logs a warning, so the table is emptied
    // first. Handlers a previous test added are gone as well.
    test_register_builtins();
    brimvola_modules.nodes.clear();
  }
  void TearDown() override {
    phone_time_set_scale(0);
    test_table_clear();
    brimvola_modules.nodes.clear();
    dbg_mirror_reset();
  }
  ScratchRoot root_;
};

TEST_F(Dispatch, CommandsOutsideTheTableOrWithoutAHandlerFail) {
  LogSink log;
  EXPECT_EQ(dispatch(request(0x20, "")).count, -1);
  EXPECT_TRUE(log.has("invalid sub cmd: 0x20"));
  EXPECT_EQ(dispatch(request(0xff, "")).count, -1);
  for (int empty : {4, 14, 19, 20, 24, 31})
    EXPECT_EQ(dispatch(request(empty, "\x01")).count, -1) << empty;
  // Shorter than its header: never dispatched.
  testRegisterFun(4, record_len);
  // Slot 4 now has a handler, so a request that got through would replace 99. The request is seven
  // bytes, one less than the header; the explicit length is needed because the literal would
  // otherwise end at its first zero byte.
  g_seen_len = 99;
  EXPECT_EQ(dispatch(std::string("\x01\x00\x00\x00\x07\x00\x38", 7)).count, -1);
  EXPECT_EQ(g_seen_len, 99);
}

TEST_F(Dispatch, HeaderMismatchesAreLoggedAndStillServed) {
  testRegisterFun(4, record_len);
  // The data "xyz" makes 11 bytes with the eight-byte header, so a length of 8 is too short and
  // 200 too long. The rows with -1 expect no complaint about the length.
  struct Case {
    const char* what;
    int type, length;
    const char* assertion;  // nullptr: none
  } cases[] = {
      {"a well-formed header", 0x38, -1, nullptr},
      {"length shorter than received", 0x38, 8, nullptr},
      {"length longer than received", 0x38, 200,
       "!!!!!!!! test_DoTest(), line: 567 Asserted !!!!!!!!"},
      {"another type", 0x37, -1,
       "!!!!!!!! test_DoTest(), line: 568 Asserted !!!!!!!!"},
  };
  for (const Case& c : cases) {
    LogSink log;
    g_seen_len = -1;
    EXPECT_EQ(dispatch(request(4, "xyz", c.type, c.length)).count, 0) << c.what;
    // The handler gets the length of the data that arrived, not one derived from the header: it
    // sees 3 for a header length of 8 and of 200 alike.
    EXPECT_EQ(g_seen_len, 3) << c.what;
    EXPECT_EQ(log.count("Asserted"), c.assertion ? 1 : 0) << c.what;
    if (c.assertion) {
      EXPECT_TRUE(log.has(c.assertion)) << c.what;
    }
  }
}

TEST_F(Dispatch, RegistrationKeepsTheTableAndWarnsOnOverwrite) {
  LogSink log;
  // 32 is the first number past the table. The dispatch of 0x20 below is the same number, and
  // shows that the refused handler was not stored anywhere it could be reached.
  EXPECT_EQ(testRegisterFun(32, six_bytes), -1);
  EXPECT_TRUE(log.has("Asserted"));
  EXPECT_TRUE(log.has("Invalid: cmd = 32, max = 32"));
  EXPECT_EQ(dispatch(request(0x20, "")).count, -1);

  // Slot 17 holds a builtin. Overwriting it is a warning and not an error: the call returns 0 and
  // the next dispatch reaches the new handler.
  EXPECT_EQ(testRegisterFun(17, six_bytes), 0);
  EXPECT_TRUE(log.has("cmd(17) already register!"));
  Reply r = dispatch(request(17, ""));
  EXPECT_EQ(r.count, 6);
  EXPECT_EQ(r.bytes, "abcdef");
}

TEST_F(Dispatch, BuiltinsSitInTheirSlots) {
  // Every registered command answers something other than "no handler";
  // the slots of the table's gaps answer nothing.
  const int registered[] = {0,  1,  2,  3,  5,  6,  7,  8,  9,  10,
                            11, 12, 13, 15, 16, 17, 18, 21, 22, 23};
  for (int cmd = 0; cmd < TEST_CMD_MAX; cmd++) {
    // A fresh sink for each command keeps an earlier slot's message from counting here. The
    // replies themselves are ignored, as many handlers may well fail on this data.
    LogSink log;
    dispatch(request(cmd, std::string(4, '\x09')));
    bool expected = std::find(std::begin(registered), std::end(registered),
                              cmd) != std::end(registered);
    EXPECT_EQ(!log.has("has no handler"), expected) << cmd;
  }
}

TEST_F(Dispatch, VersionTextFollowsTheReleaseProperty) {
  // The one zero byte is built by count, since the literal "\0" would give an empty string and
  // repeat the case tested below.
  Reply r = dispatch(request(0, std::string(1, '\0')));
  EXPECT_EQ(r.bytes, "Brimvola Version: BrimVola for android 2.3 v0.3.1");
  EXPECT_EQ(r.count, (int)r.bytes.size());
  property_set("ro.build.version.release", "8.1.0");
  r = dispatch(request(0, ""));  // an empty data part reads as sub-command 0
  // The count is the text without its terminating zero: 18 characters up to the product name, 21
  // up to the release, 5 for "8.1.0" and 7 for the rest make 51.
  EXPECT_EQ(r.count, 51);
  EXPECT_EQ(r.bytes, "Brimvola Version: BrimVola for android 8.1.0 v0.3.1");
}

TEST_F(Dispatch, VersionTextCutToTheReplyAreaCountsWhatWasWritten) {
  std::vector<unsigned char> rx(TEST_REQ_MAX, 0);
  unsigned char rsp[16];
  // The handler is called directly to give it a 16-byte area. One byte goes to the terminating
  // zero, so 15 characters fit, and the count is those 15 and not the length of the full text.
  EXPECT_EQ(testReserved(rx.data(), 1, rsp, sizeof rsp), 15);
  EXPECT_STREQ((char*)rsp, "Brimvola Versio");
}

TEST_F(Dispatch, CommandZeroSwitchesTheDebugMirror) {
  root_.mkdirs("/data");
  EXPECT_EQ(dispatch(request(0, "\x05")).count, 0);  // other: nothing
  EXPECT_EQ(root_.read("/data/brimvla.log"), "");
  EXPECT_EQ(dispatch(request(0, "\x01")).count, 0);
  // The command that switches the mirror on already leaves a line in it, so no second request is
  // needed to see that it works.
  std::string on = root_.read("/data/brimvla.log");
  EXPECT_NE(on.find("[ testReserved -- ]\n"), std::string::npos) << on;
  EXPECT_EQ(dispatch(request(0, "\x02")).count, 0);
  // The file is read after the switch-off has finished, so anything that command itself wrote is
  // part of the reference. The next dispatch must add nothing to it.
  std::string off = root_.read("/data/brimvla.log");
  dispatch(request(4, ""));
  EXPECT_EQ(root_.read("/data/brimvla.log"), off);
}

// Copies built test modules into the module folder.
class Modules : public Dispatch {
 protected:
  void install(const std::string& name) {
    root_.mkdirs(BRIMVOLA_MODULE_DIR);
    std::ifstream in(std::string(TEST_MODULE_DIR) + "/" + name,
                     std::ios::binary);
    // The source is a real path of the build, while the target goes through host() to land inside
    // the scratch root. Both streams close on return, so the copy is complete before a test loads
    // it.
    std::ofstream out(root_.host(std::string(BRIMVOLA_MODULE_DIR) + "/" + name),
                      std::ios::binary);
    out << in.rdbuf();
  }
  // The module folder's regular files in listing order.
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    DIR* d = opendir(root_.host(BRIMVOLA_MODULE_DIR).c_str());
    while (struct dirent* de = readdir(d))
      if (de->d_type == DT_REG) names.push_back(de->d_name);
    closedir(d);
    return names;
  }
};

TEST_F(Modules, WithoutModulesGpioIsEmptyAndTheListTooWithoutAFolder) {
  LogSink log;
  EXPECT_EQ(brimvola_modules_load(&brimvola_modules), 0);
  EXPECT_TRUE(brimvola_modules.nodes.empty());
  EXPECT_TRUE(log.has("Open dir error..."));
  Reply r = dispatch(request(7, "\x01"));
  EXPECT_EQ(r.count, 0);
}

TEST_F(Modules, EveryGpioModuleIsCalledInLoadOrderAndTheLastCounts) {
  install("gpio_three.so");
  install("gpio_five.so");
  brimvola_modules_load(&brimvola_modules);
  ASSERT_EQ(brimvola_modules.nodes.size(), 2u);
  // readdir() promises no sorted order, so the expected reply is picked from the order the folder
  // really shows. This relies on the loader walking the folder in the same order.
  std::vector<std::string> order = listing();
  Reply r = dispatch(request(7, "\x01"));
  if (order[1] == "gpio_five.so") {
    EXPECT_EQ(r.bytes, "UUUUU");
  } else {
    // The later module wrote its 3 bytes over the first one's 5.
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.bytes, "333");
  }
}

TEST_F(Modules, BrokenFilesAreSkippedAndLoadingGoesOn) {
  LogSink log;
  install("gpio_three.so");
  install("no_entry.so");
  root_.write(std::string(BRIMVOLA_MODULE_DIR) + "/README.txt", "not a lib");
  root_.mkdirs(std::string(BRIMVOLA_MODULE_DIR) + "/a-folder");
  EXPECT_EQ(brimvola_modules_load(&brimvola_modules), 0);
  ASSERT_EQ(brimvola_modules.nodes.size(), 1u);
  EXPECT_EQ(brimvola_modules.nodes[0].id, 7);
  EXPECT_TRUE(log.has("/vendor/lib/brimvola/README.txt dlopen fail! "));
  EXPECT_TRUE(log.has("/vendor/lib/brimvola/no_entry.so dlsym fail! "));
  // The count covers the two libraries and the text file, including those that fail to load. The
  // subfolder is not in it.
  EXPECT_TRUE(log.has("file num: 3"));
  EXPECT_EQ(dispatch(request(7, "")).bytes, "333");
}

TEST_F(Modules, APathLongerThanFiftyBytesLoadsTheFileListed) {
  install("gpio_three.so");
  std::string dir = root_.host(BRIMVOLA_MODULE_DIR);
  // The name alone has 63 characters, so the path passes fifty whatever the scratch root's own
  // length is. The rename leaves it as the folder's one file.
  std::string long_name = std::string(60, 'm') + ".so";
  ASSERT_EQ(
      rename((dir + "/gpio_three.so").c_str(), (dir + "/" + long_name).c_str()),
      0);
  brimvola_modules_load(&brimvola_modules);
  ASSERT_EQ(brimvola_modules.nodes.size(), 1u);
}

TEST_F(Modules, SensorModulesAnswerFirstUnlessTheyFail) {
  struct Case {
    const char* module;
    int count;
    std::string bytes;
  } cases[] = {
      {"sensor_four.so", 4, "DDDD"},
      {"sensor_empty.so", 0, ""},
      // -1 from the module: the command's own checks answer (no sensors
      // service here: the type is missing).
      {"sensor_fails.so", 1, "\x01"},
  };
  for (const Case& c : cases) {
    install(c.module);
    brimvola_modules_load(&brimvola_modules);
    // The sink starts after the load, so what it holds comes from the command alone.
    LogSink log;
    Reply r = dispatch(request(21, "\x01"));
    EXPECT_EQ(r.count, c.count) << c.module;
    EXPECT_EQ(r.bytes, c.bytes) << c.module;
    EXPECT_EQ(log.has("sensor_own_checks(): Return Value:1"), c.bytes == "\x01")
        << c.module;
    // Removing the file leaves the next case with just its own module in the folder; otherwise two
    // sensor modules could be asked.
    unlink(
        root_.host(std::string(BRIMVOLA_MODULE_DIR) + "/" + c.module).c_str());
  }
}

}  // namespace
