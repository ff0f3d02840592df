/*
 * Fixes how phone paths map onto the root folder, and how a program starts on the folder in
 * PHONE_ROOT or refuses to. The mapping tests mostly call the functions directly on a ScratchRoot.
 * Tests of a start use a child process, because a refusal ends the program and a successful start
 * changes its working folder. They go through EXPECT_EXIT, or through run_program where the error
 * text is needed for several checks.
 */
#include "platform/phone_root.h"

#include <android/log.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "scratch_root.h"

namespace {

TEST(PhonePath, MapsAbsolutePathsUnderTheRootOnly) {
  ScratchRoot root;
  const std::string r = root.dir();
  // A path already under the root stays as it is, so mapping twice does no harm. The root counts
  // as a prefix only up to a slash: with root `/tmp/r`, the path `/tmp/rx/next-door` becomes
  // `/tmp/r/tmp/rx/next-door`.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/dev/graphics/fb0", r + "/dev/graphics/fb0"},
      {"/", r + "/"},
      {"relative/file", "relative/file"},
      {"", ""},
      {r + "/already/mapped", r + "/already/mapped"},
      {r + "x/next-door",
       r + r + "x/next-door"},  // a sibling folder is not "under"
  };
  for (const Case& c : cases)
    EXPECT_EQ(phone_path(c.in.c_str()), c.out) << c.in;
  EXPECT_EQ(phone_path(NULL), nullptr);
}

// With the first call that makes eight results, and the oldest must still be intact. Nothing here
// covers a ninth, so callers should not hold on to more than eight.
TEST(PhonePath, ResultsSurviveSevenFurtherCalls) {
  ScratchRoot root;
  const char* first = phone_path("/first");
  for (int i = 0; i < 7; i++) phone_path("/other");
  EXPECT_EQ(std::string(first), root.dir() + "/first");
}

TEST(PhonePath, TooLongPathGivesEmptyName) {
  ScratchRoot root;
  // One slash plus PATH_MAX letters is over the limit even before the root is put in front.
  std::string longp = "/" + std::string(PATH_MAX, 'a');
  errno = 0;
  EXPECT_STREQ(phone_path(longp.c_str()), "");
  EXPECT_EQ(errno, ENAMETOOLONG);
  // `/dev/fb0` is 8 characters and needs 9 with its terminator, so it cannot fit even without the
  // root. The buffer must end up empty, as a cut-off path could name some other file.
  char small[8];
  EXPECT_EQ(phone_path_r("/dev/fb0", small, sizeof(small)), -1);
  EXPECT_STREQ(small, "");
}

TEST(PhoneRoot, RefusesHostRootAndRelativeFolders) {
  EXPECT_EQ(phone_root_use("/"), -1);
  EXPECT_EQ(phone_root_use("relative"), -1);
  EXPECT_EQ(phone_root_use(NULL), -1);
}

// An empty name makes a file call fail with ENOENT, so a program without a root cannot open the
// host's file by accident.
TEST(PhoneRootDeathTest, WithoutRootNoAbsolutePathReachesTheHost) {
  // A fresh process has no root until one is set.
  EXPECT_EXIT(
      {
        errno = 0;
        const char* p = phone_path("/etc/passwd");
        exit(p[0] == '\0' && errno == ENOENT ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The last argument of EXPECT_EXIT is a regular expression searched for in the child's standard
// error, so part of the message is enough.
TEST(PhoneRootDeathTest, InitRefusesToStartWithoutPhoneRoot) {
  EXPECT_EXIT(
      {
        unsetenv("PHONE_ROOT");
        phone_root_init("dorvanta");
      },
      testing::ExitedWithCode(2), "dorvanta: PHONE_ROOT is not set");
  EXPECT_EXIT(
      {
        setenv("PHONE_ROOT", "/nonexistent/phone/root", 1);
        phone_root_init("dorvanta");
      },
      testing::ExitedWithCode(2), "is not a usable folder");
}

// A program's start on PHONE_ROOT `dir`, then `body`: its exit status and
// what it wrote to standard error.
struct ProgramRun {
  // The raw value from waitpid; take it apart with WIFEXITED and WEXITSTATUS.
  int status;
  std::string err;
};

// `body` is a plain function pointer, so only lambdas without captures fit. It runs in the child,
// and what it changes in memory is lost to the caller.
ProgramRun run_program(const std::string& dir, void (*body)(void)) {
  // Capturing starts before the fork so that the child inherits the redirected standard error. The
  // text is fetched after waitpid, when the child has finished writing.
  testing::internal::CaptureStderr();
  pid_t pid = fork();
  if (pid == 0) {
    errno = 0;  // a reason taken from a stale errno would say "Success"
    setenv("PHONE_ROOT", dir.c_str(), 1);
    phone_root_init("dorvanta");
    body();
    // Leaves without running exit handlers or flushing buffers copied from the parent, and keeps
    // the child from returning into the test runner.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {status, testing::internal::GetCapturedStderr()};
}

TEST(PhoneRootDeathTest, EachRefusalSaysItsOwnReason) {
  ScratchRoot root;
  root.write("/plain-file", "x");
  // The reasons end in a line break, so the message must stop right after them. The host's `/`
  // exists and is a folder, which is why its refusal has wording of its own instead of a system
  // error text.
  struct Case {
    std::string root, reason;
  } cases[] = {
      {"/",
       "PHONE_ROOT / is not a usable folder: it is the host's own root "
       "folder\n"},
      {"/nonexistent/phone/root", ": No such file or directory\n"},
      {root.host("/plain-file"), ": Not a directory\n"},
  };
  for (const Case& c : cases) {
    ProgramRun run = run_program(c.root, [] {});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2)
        << c.root;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Success"), std::string::npos) << run.err;
  }
}

TEST(PhoneRootDeathTest, ToolsTakeOnlyALaidOutRoot) {
  ScratchRoot root;
  std::string dir = root.dir();
  EXPECT_EXIT(
      {
        setenv("PHONE_ROOT", dir.c_str(), 1);
        phone_root_init_laid_out("phone-input");
      },
      testing::ExitedWithCode(2),
      "phone-input: PHONE_ROOT .* is not a phone root \\(it has no "
      "host/phone-root\\)");
  // The same folder is now accepted; this file is the only difference between the two starts.
  root.write("/host/phone-root", "laid out\n");
  EXPECT_EXIT(
      {
        setenv("PHONE_ROOT", dir.c_str(), 1);
        phone_root_init_laid_out("phone-input");
        exit(dir == phone_root() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(PhoneRootDeathTest, ThePropertyLogTagSetsTheLogLevel) {
  // A level may be a letter or a word: `D` and `verbose` let both records through, while `E` hides
  // both.
  struct Case {
    const char* property;
    bool debug_shown, info_shown;
  } cases[] = {
      {"log.tag=D\n", true, true},
      {"log.tag=verbose\n", true, true},
      {"log.tag=E\n", false, false},
      {"", false, true},  // liblog's own default: information and up
  };
  for (const Case& c : cases) {
    ScratchRoot root;
    // Must be written before run_program, since the child's start has to find it.
    root.write("/host/properties", c.property);
    std::string err =
        run_program(root.dir(), [] {
          __android_log_print(ANDROID_LOG_DEBUG, "T", "a debug record");
          __android_log_print(ANDROID_LOG_INFO, "T", "an info record");
        }).err;
    EXPECT_EQ(err.find("a debug record") != std::string::npos, c.debug_shown)
        << c.property << err;
    EXPECT_EQ(err.find("an info record") != std::string::npos, c.info_shown)
        << c.property << err;
  }
}

// The root is passed with a trailing slash, which must be gone afterwards: `/x` has to map to
// `dir/x`, not `dir//x`. getcwd returns a path without links, so the comparison needs a
// ScratchRoot folder whose path has none either.
TEST(PhoneRootDeathTest, InitMakesTheRootTheWorkingFolder) {
  ScratchRoot root;
  std::string dir = root.dir();
  EXPECT_EXIT(
      {
        setenv("PHONE_ROOT", (dir + "/").c_str(), 1);
        phone_root_init("t");
        char cwd[PATH_MAX];
        bool ok = getcwd(cwd, sizeof(cwd)) != NULL && dir == cwd &&
                  dir == phone_root() && dir + "/x" == phone_path("/x");
        exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(PlainName, AcceptsOnlySingleNames) {
  // Only the exact names `.` and `..` are refused, not a leading dot, so `..x` passes. A slash
  // anywhere is refused, since such a name could lead to another folder.
  struct Case {
    const char* name;
    int plain;
  } cases[] = {
      {"wcnd", 1}, {"event0", 1}, {"..x", 1},  {"", 0},      {".", 0},
      {"..", 0},   {"a/b", 0},    {"/abs", 0}, {"../up", 0}, {NULL, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(phone_is_plain_name(c.name), c.plain)
        << (c.name ? c.name : "NULL");
}

}  // namespace
