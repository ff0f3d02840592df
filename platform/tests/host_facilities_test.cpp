// Socket names, peer checks, wait scaling, file creation and ownership.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/file_create.h"
#include "platform/local_socket.h"
#include "platform/ownership.h"
#include "platform/wait_time.h"
#include "scratch_root.h"

namespace {

TEST(SocketName, PrefixComesFromTheEnvironmentOrTheRoot) {
  ScratchRoot a;
  // A prefix left in the environment would be used in place of the one derived from the root.
  unsetenv("PHONE_SOCKET_PREFIX");
  // Kept as a std::string so that the comparison below does not depend on a buffer that a later
  // call may reuse.
  std::string derived_a = phone_socket_name("wcnd");
  EXPECT_NE(derived_a, "wcnd");
  EXPECT_EQ(derived_a.substr(derived_a.size() - 5), "-wcnd");
  {
    ScratchRoot b;  // another phone root: another name
    EXPECT_NE(std::string(phone_socket_name("wcnd")), derived_a);
  }
  // The prefix is put in front exactly as given, with no dash added.
  setenv("PHONE_SOCKET_PREFIX", "t42.", 1);
  EXPECT_STREQ(phone_socket_name("control_modem"), "t42.control_modem");
  unsetenv("PHONE_SOCKET_PREFIX");
}

TEST(PeerCheck, OwnUserIsTrustedAndANonSocketIsNot) {
  // Both ends of the pair belong to this process, so the peer's user is the caller's own.
  // /dev/null has no peer to ask about and must give 0.
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  EXPECT_EQ(phone_peer_is_trusted(sv[0]), 1);
  close(sv[0]);
  close(sv[1]);
  int fd = open("/dev/null", O_RDONLY);
  EXPECT_EQ(phone_peer_is_trusted(fd), 0);
  close(fd);
}

TEST(WaitTime, ScalesLongWaitsButNeverToZero) {
  // Fractions are cut off, but a wait that is not zero stays at least 1: 3 * 0.5 = 1.5 gives 1,
  // and 20000 * 0.00001 = 0.2 is raised to 1. A wait of 0 stays 0.
  struct Case {
    double scale;
    long ms, want;
  } cases[] = {
      {1.0, 20000, 20000}, {0.01, 20000, 200}, {0.0001, 20000, 2},
      {0.00001, 20000, 1}, {0.01, 0, 0},       {0.5, 3, 1},
  };
  for (const Case& c : cases) {
    phone_time_set_scale(c.scale);
    EXPECT_EQ(phone_wait_ms(c.ms), c.want) << c.scale << " " << c.ms;
  }
  phone_time_set_scale(0.001);
  // The seconds variant answers in milliseconds: 30 s is 30000 ms, times 0.001 is 30. The
  // microsecond variant keeps its unit.
  EXPECT_EQ(phone_wait_s_ms(30), 30);
  EXPECT_EQ(phone_wait_us(1000000), 1000);
  // Zero drops the scale set by the test, leaving the default of 1.0.
  phone_time_set_scale(0);
  EXPECT_EQ(phone_time_scale(), 1.0);  // PHONE_TIME_SCALE is unset in tests
}

// Gives the permission bits without the file type, or 0 when stat fails.
mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(FileCreate, ModeIsExactWhateverTheUmask) {
  ScratchRoot root;
  root.mkdirs("/productinfo");
  // This umask would normally cut 0664 down to 0600, so the exact mode shows that the umask does
  // not count.
  mode_t old = umask(0077);
  int fd = phone_create_file("/productinfo/PCBAtest.txt", O_WRONLY, 0664);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(mode_of(root.host("/productinfo/PCBAtest.txt")), 0664u);

  // With no umask in the way, the file starts at 0666, and opening it must narrow the mode to
  // 0644.
  umask(0);
  root.write("/data/mac", "x");
  chmod(root.host("/data/mac").c_str(), 0666);
  FILE* f = phone_fopen_mode("/data/mac", "w", 0644);
  ASSERT_NE(f, nullptr);
  fputs("00:11", f);
  fclose(f);
  EXPECT_EQ(mode_of(root.host("/data/mac")),
            0644u);  // an existing file gets it too
  EXPECT_EQ(root.read("/data/mac"), "00:11");

  root.mkdirs("/cache");
  EXPECT_EQ(phone_mkdir_mode("/cache/recovery", 0770), 0);
  EXPECT_EQ(mode_of(root.host("/cache/recovery")), 0770u);
  EXPECT_EQ(phone_mkdir_mode("/cache/recovery", 0770), 0);  // existing is fine
  // The umask belongs to the whole process, so later tests would inherit a changed one.
  umask(old);
}

TEST(FileCreate, FopenModesBehaveAsFopen) {
  ScratchRoot root;
  root.write("/data/f", "abc");
  // The second column is the file's text after one "x" is written to "abc": "a" adds at the end,
  // "r+" replaces the first byte, "w" empties the file first. "r" and the unknown "q" must not
  // open.
  struct Case {
    const char* fmode;
    const char* after_write_x;
    bool opens;
  } cases[] = {
      {"a", "abcx", true}, {"r+", "xbc", true}, {"w", "x", true},
      {"wb", "x", true},   {"r", "", false},    {"q", "", false},
  };
  for (const Case& c : cases) {
    root.write("/data/f", "abc");
    FILE* f = phone_fopen_mode("/data/f", c.fmode, 0600);
    EXPECT_EQ(f != nullptr, c.opens) << c.fmode;
    if (f == nullptr) continue;
    fputc('x', f);
    fclose(f);
    EXPECT_EQ(root.read("/data/f"), c.after_write_x) << c.fmode;
  }
}

TEST(Ownership, ChownChangesOwnersOnlyWhereItMay) {
  ScratchRoot root;
  root.write("/data/f", "x");
  struct stat st;
  // With "skip" the call reports success and leaves the owner alone, yet a missing file must still
  // fail.
  setenv("PHONE_CHOWN", "skip", 1);
  EXPECT_EQ(phone_chown_applies(), 0);
  EXPECT_EQ(phone_chown("/data/f", 1000, 1010), 0);
  ASSERT_EQ(stat(root.host("/data/f").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(phone_chown("/data/missing", 1000, 1010), -1);
  unsetenv("PHONE_CHOWN");

  // Only root may give files away, so for other users the call succeeds without a change of owner
  // that could be checked.
  EXPECT_EQ(phone_chown_applies(), geteuid() == 0 ? 1 : 0);
  EXPECT_EQ(phone_chown("/data/f", 1000, 1010), 0);
  ASSERT_EQ(stat(root.host("/data/f").c_str(), &st), 0);
  if (geteuid() == 0) {
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 1010u);
  }
  EXPECT_EQ(phone_chown("/data/missing", 1000, 1010), -1);
}

}  // namespace
