/*
 * Tests the functions that take the place of running commands, loading modules, sending signals,
 * mounting and rebooting. The fixture gives a test a fresh ScratchRoot; the test may script
 * answers in files under /host, then makes its calls and compares the results with /host/journal
 * or with node files under the root. A handler, when set, is asked before the scripted results.
 */
#include "platform/command_runner.h"

#include <cutils/android_reboot.h>
#include <cutils/properties.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>

#include "host_folder.h"
#include "platform/journal.h"
#include "scratch_root.h"

namespace {

class CommandRunner : public testing::Test {
 protected:
  // The handler is set through a free function and does not go away with the fixture, so it is
  // cleared to keep it from answering in a later test.
  void TearDown() override { phone_command_set_handler(nullptr); }
  ScratchRoot root;
};

TEST_F(CommandRunner, RecordsEveryCommandAndRunsNone) {
  EXPECT_EQ(phone_system("insmod /system/lib/modules/autotst.ko"), 0);
  EXPECT_EQ(phone_system("stop surfaceflinger; reboot"), 0);
  EXPECT_EQ(phone_system(NULL), 0);  // no shell to offer
  EXPECT_EQ(root.read("/host/journal"),
            "command: insmod /system/lib/modules/autotst.ko\n"
            "command: stop surfaceflinger; reboot\n");
}

TEST_F(CommandRunner, ScriptedResultsAnswerExactAndPrefixMatches) {
  // Rows are tried from the top: "getprop *" comes before "getprop ro.x" and wins, so exit code 1
  // is not seen. The output column holds a backslash and a letter for newline and tab, which are
  // turned into the real characters.
  root.write("/host/command-results",
             "# exit<TAB>command<TAB>output\n"
             "3\tlogcat -c\n"
             "0\tgetprop *\tline one\\nline\\ttwo\\\\\n"
             "1\tgetprop ro.x\tnever reached\n");
  // The result is a wait status as system() returns it, so the exit code has to be unpacked.
  EXPECT_EQ(WEXITSTATUS(phone_system("logcat -c")), 3);
  EXPECT_EQ(phone_system("logcat -c -v"), 0);  // exact pattern, no prefix match

  char out[64];
  EXPECT_EQ(phone_popen_read("getprop ro.x", out, sizeof(out)), 0);
  EXPECT_STREQ(out, "line one\nline\ttwo\\");
  // Five bytes hold "line" and its terminator; longer output is cut to fit and the call still
  // returns 0.
  char tiny[5];
  EXPECT_EQ(phone_popen_read("getprop ro.y", tiny, sizeof(tiny)), 0);
  EXPECT_STREQ(tiny, "line");
  EXPECT_EQ(phone_popen_read("unscripted", out, sizeof(out)), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(phone_popen_read("x", NULL, 4), -1);
}

TEST_F(CommandRunner, ModuleResultsScriptRefusalsAndCountedFailures) {
  // The third column is the errno to fail with, 1 for EPERM and 11 for EAGAIN. The optional fourth
  // is how many calls fail before the module succeeds.
  root.write("/host/module-results",
             "load\t/system/lib/modules/refused.ko\t1\n"
             "unload\tbusy\t11\t2\n");
  errno = 0;
  EXPECT_EQ(phone_load_module("/system/lib/modules/refused.ko", ""), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(phone_load_module("/system/lib/modules/other.ko", "a=1"), 0);
  // The first two unloads of "busy" fail with EAGAIN, the third succeeds.
  for (int i = 0; i < 2; i++) {
    errno = 0;
    EXPECT_EQ(phone_unload_module("busy", 2176), -1);
    EXPECT_EQ(errno, EAGAIN);
  }
  EXPECT_EQ(phone_unload_module("busy", 2176), 0);
  EXPECT_EQ(phone_unload_module("idle", 0), 0);
  // Failed attempts are recorded too, so "busy" appears three times. Empty arguments still leave
  // the space after the path.
  EXPECT_EQ(root.read("/host/journal"),
            "module-load: /system/lib/modules/refused.ko \n"
            "module-load: /system/lib/modules/other.ko a=1\n"
            "module-unload: busy 2176\nmodule-unload: busy 2176\n"
            "module-unload: busy 2176\nmodule-unload: idle 0\n");
}

// Answers only "mine" and returns -2 to pass on the rest. 7 << 8 is the wait status of a program
// that exited with 7.
int test_handler(const char* command, char* out, size_t outlen) {
  if (strcmp(command, "mine") != 0) return -2;
  snprintf(out, outlen, "from handler");
  return 7 << 8;
}

TEST_F(CommandRunner, TestHandlerGoesFirstAndCanPass) {
  // The script gives "mine" exit code 1, so getting 7 shows that the handler was asked first; 2
  // for "other" shows that a pass falls back to the script.
  root.write("/host/command-results", "1\tmine\n2\tother\n");
  phone_command_set_handler(test_handler);
  char out[32];
  EXPECT_EQ(WEXITSTATUS(phone_popen_read("mine", out, sizeof(out))), 7);
  EXPECT_STREQ(out, "from handler");
  EXPECT_EQ(WEXITSTATUS(phone_system("other")), 2);
}

TEST_F(CommandRunner, EchoIntoANodeWritesTheNodeUnderTheRoot) {
  root.mkdirs("/sys/class/leds/red");
  struct Case {
    const char* command;
    const char* node;
    const char* content;
    int exit_code;
  } cases[] = {
      {"echo 255 > /sys/class/leds/red/brightness",
       "/sys/class/leds/red/brightness", "255\n", 0},
      {"echo \"1\" >> /sys/class/leds/red/brightness",
       "/sys/class/leds/red/brightness", "255\n1\n", 0},
      {"echo 'on'>/sys/class/leds/red/trigger", "/sys/class/leds/red/trigger",
       "on\n", 0},
      // No such folder on the phone: recorded only.
      {"echo 1 > /sys/missing/node", "/sys/missing/node", "", 0},
      // Not a plain redirect: recorded only, nothing written.
      {"echo 1 > /sys/class/leds/red/x; rm -rf /",
       "/sys/class/leds/red/x; rm -rf /", "", 0},
      {"echo 1 > /sys/class/leds/red/../../../../host/evil", "/host/evil", "",
       0},
  };
  // The cases share one root and their order matters: the second appends to the "255" left by the
  // first. Since read() returns "" for a missing file, an empty content means that nothing was
  // written.
  for (const Case& c : cases) {
    EXPECT_EQ(WEXITSTATUS(phone_system(c.command)), c.exit_code) << c.command;
    EXPECT_EQ(root.read(c.node), c.content) << c.command;
  }
  // Without write permission on the folder the new file cannot be created, and the echo must
  // report exit code 1.
  chmod(root.host("/sys/class/leds/red").c_str(), 0500);
  if (geteuid() != 0) {  // root writes anyway
    EXPECT_EQ(WEXITSTATUS(phone_system("echo 1 > /sys/class/leds/red/new")), 1);
  }
  // Write permission is needed again so that ScratchRoot can delete the folder's entries.
  chmod(root.host("/sys/class/leds/red").c_str(), 0755);
}

TEST_F(CommandRunner, SignalsModulesMountsAndRebootsAreRecorded) {
  EXPECT_EQ(phone_kill(1234, 9), 0);
  EXPECT_EQ(phone_load_module("/vendor/lib/modules/autotst.ko", "debug=1"), 0);
  EXPECT_EQ(phone_unload_module("autotst", 0), 0);
  EXPECT_EQ(
      phone_mount("/dev/block/mmcblk1p1", "/storage/sdcard0", "vfat", 0, NULL),
      0);
  EXPECT_EQ(phone_umount("/storage/sdcard0", 2), 0);
  EXPECT_EQ(android_reboot(ANDROID_RB_RESTART2, 0, "recovery"), 0);
  EXPECT_EQ(android_reboot(ANDROID_RB_POWEROFF, 0, "ignored"), 0);
  // An unknown reboot command is refused and leaves no line in the journal.
  EXPECT_EQ(android_reboot(42, 0, NULL), -1);
  EXPECT_EQ(root.read("/host/journal"),
            "signal: 1234 9\n"
            "module-load: /vendor/lib/modules/autotst.ko debug=1\n"
            "module-unload: autotst 0\n"
            "mount: /dev/block/mmcblk1p1 /storage/sdcard0 vfat 0 \n"
            "umount: /storage/sdcard0 2\n"
            "reboot: reboot recovery\n"
            "reboot: shutdown \n");
  // The property keeps the last accepted request. The power-off drops its argument, so neither the
  // journal nor the property shows "ignored".
  char value[PROPERTY_VALUE_MAX];
  property_get(ANDROID_RB_PROPERTY, value, "");
  EXPECT_STREQ(value, "shutdown");
}

TEST_F(CommandRunner, JournalKeepsOneRecordPerLine) {
  EXPECT_EQ(phone_journal("command", "echo a\nb"), 0);
  EXPECT_EQ(root.read("/host/journal"), "command: echo a\\nb\n");
}

}  // namespace

namespace {

TEST(CommandRunnerNodes, AnEchoNeverWritesThroughALinkOut) {
  ScratchRoot root;
  HostFolder host;
  root.mkdirs("/sys/class/leds/red");
  // The node is a link that leads out of the phone root to the host's file; the echo must fail and
  // leave that file as it was.
  ASSERT_EQ(symlink(host.file().c_str(),
                    root.host("/sys/class/leds/red/brightness").c_str()),
            0);
  EXPECT_NE(phone_system("echo 255 > /sys/class/leds/red/brightness"), 0);
  EXPECT_EQ(host.changes(), "");
}

}  // namespace
