// Writes beneath the phone root: a link or ".." that leads out of the root
// is refused for every kind of write and leaves the host's files as they
// were; a link that stays inside is followed. Each case runs with openat2
// and with the component walk of kernels without it.
#include "platform/root_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_folder.h"
#include "platform/file_create.h"
#include "scratch_root.h"

namespace {

// Gives `<missing>` for a file that cannot be opened, which keeps it apart from an empty one in a
// failed comparison.
std::string slurp(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == NULL) return "<missing>";
  std::string text;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

// Uses lstat, so a link gives its own mode and not its target's. A path that cannot be looked up
// gives 0.
mode_t mode_of(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// One way of writing a phone path; returns 0 when the write went through.
struct Write {
  const char* name;
  std::function<int(const char* path)> run;
};

// Takes ownership of `fd` and closes it. A negative one is passed on as a failure without touching
// errno, which the callers check next.
int write_fd(int fd) {
  if (fd < 0) return -1;
  int ok = write(fd, "phone", 5) == 5;
  close(fd);
  return ok ? 0 : -1;
}

// The calls that go through a link at the end of the path. The refusal test and the following test
// share this table, so a call added here is held to both rules. All entries write `phone` except
// phone_chmod, which sets mode 0600.
const std::vector<Write>& following_writes() {
  static const std::vector<Write> writes = {
      {"phone_open_regular",
       [](const char* p) {
         return write_fd(phone_open_regular(p, O_WRONLY | O_TRUNC, 0));
       }},
      {"phone_open_beneath",
       [](const char* p) {
         return write_fd(
             phone_open_beneath(p, O_WRONLY | O_CREAT | O_TRUNC, 0644));
       }},
      {"phone_create_file",
       [](const char* p) {
         return write_fd(phone_create_file(p, O_WRONLY | O_TRUNC, 0644));
       }},
      {"phone_fopen_mode",
       [](const char* p) {
         FILE* f = phone_fopen_mode(p, "w", 0644);
         if (f == NULL) return -1;
         fputs("phone", f);
         return fclose(f);
       }},
      {"phone_replace_file",
       [](const char* p) {
         return phone_replace_file(p, "phone", 5, 0644, PHONE_REPLACE_DURABLE);
       }},
      {"phone_chmod", [](const char* p) { return phone_chmod(p, 0600); }},
  };
  return writes;
}

// A phone root with /data and /cache/real ("inside"), and a host folder.
struct Scene {
  ScratchRoot root;
  HostFolder host;
  Scene() {
    root.write("/cache/real", "inside");
    // Sets the mode whatever the umask is, so that a later change to 0600 is sure to show.
    chmod(root.host("/cache/real").c_str(), 0644);
    root.mkdirs("/data");
  }
  // `target` goes into the link unchanged, while `phone` is placed under the root. A failed
  // ASSERT_EQ leaves only this method, not the test that called it.
  void link(const std::string& target, const std::string& phone) {
    ASSERT_EQ(symlink(target.c_str(), root.host(phone).c_str()), 0) << phone;
  }
};

class RootFiles : public testing::TestWithParam<bool> {
 protected:
  // The choice is a setting of the process, not of a root, so TearDown puts it back for the tests
  // outside this fixture.
  void SetUp() override { phone_beneath_use_walk(GetParam() ? 1 : 0); }
  void TearDown() override { phone_beneath_use_walk(0); }
};

INSTANTIATE_TEST_SUITE_P(Resolution, RootFiles, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Walk" : "Openat2";
                         });

TEST_P(RootFiles, LinksAndDotDotThatLeadOutAreRefusedForEveryWrite) {
  // `make` prepares a fresh scene so that the path it returns leads out of the root.
  struct Case {
    const char* name;
    std::function<std::string(Scene&)> make;  // the phone path to write
  } cases[] = {
      {"absolute link to a host file",
       [](Scene& s) {
         s.link(s.host.file(), "/data/target");
         return "/data/target";
       }},
      {"relative link to a host file",
       [](Scene& s) {
         // From /data the first `..` reaches the root and the second its parent, so this needs the
         // host folder to lie next to the root.
         s.link("../../" + s.host.base() + "/host-file", "/data/target");
         return "/data/target";
       }},
      {"link to a host folder",
       [](Scene& s) {
         // Works because Scene leaves /data empty; the link then takes over its name.
         rmdir(s.root.host("/data").c_str());
         s.link(s.host.dir(), "/data");
         return "/data/host-file";
       }},
      {"link to a host folder, new file",
       [](Scene& s) {
         rmdir(s.root.host("/data").c_str());
         s.link(s.host.dir(), "/data");
         return "/data/new-file";
       }},
      {"dot-dot out of the root",
       [](Scene& s) { return "/../" + s.host.base() + "/host-file"; }},
      {"dot-dot through a link that climbs",
       [](Scene& s) {
         // Read as plain text, `/data/up/..` is just `/data`. Followed step by step, `up` leads to
         // the root and the next `..` leaves it, so shortening the path before resolving it would
         // hide the climb.
         s.link("..", "/data/up");
         return "/data/up/../" + s.host.base() + "/host-file";
       }},
  };
  for (const Case& c : cases)
    for (const Write& w : following_writes()) {
      // A new scene for each pairing, so a file changed by one write cannot affect the result of
      // the next.
      Scene s;
      std::string path = c.make(s);
      // Cleared so that an error left by the setup cannot pass for the expected one.
      errno = 0;
      EXPECT_NE(w.run(path.c_str()), 0) << c.name << ", " << w.name;
      EXPECT_TRUE(errno == EXDEV || errno == ENOENT)
          << c.name << ", " << w.name << ": " << strerror(errno);
      EXPECT_EQ(s.host.changes(), "") << std::string(c.name) + ", " + w.name;
    }
}

TEST_P(RootFiles, LinksThatStayInsideAreFollowed) {
  struct Case {
    const char* name;
    std::function<std::string(Scene&)> make;
  } cases[] = {
      {"relative link",
       [](Scene& s) {
         s.link("../cache/real", "/data/target");
         return "/data/target";
       }},
      {"absolute link to a place under the root",
       [](Scene& s) {
         // The link holds the full host path of a place inside the root, so an absolute target
         // alone is no reason to refuse.
         s.link(s.root.host("/cache/real"), "/data/target");
         return "/data/target";
       }},
      {"folder link and a dot-dot that stays",
       [](Scene& s) {
         // `c` leads to /cache, and `..` from there is the root, so the path ends at /cache/real.
         // Shortened as text it would be /data/cache/real, which does not exist.
         s.link("../cache", "/data/c");
         return "/data/c/../cache/real";
       }},
  };
  for (const Case& c : cases)
    for (const Write& w : following_writes()) {
      Scene s;
      std::string path = c.make(s);
      ASSERT_EQ(w.run(path.c_str()), 0)
          << c.name << ", " << w.name << ": " << strerror(errno);
      std::string real = s.root.host("/cache/real");
      // phone_chmod leaves the content alone, so its effect has to be read from the mode.
      if (strcmp(w.name, "phone_chmod") == 0)
        EXPECT_EQ(mode_of(real), 0600u) << c.name;
      else
        EXPECT_EQ(slurp(real), "phone") << c.name << ", " << w.name;
      struct stat st;
      ASSERT_EQ(lstat(s.root.host("/data").c_str(), &st), 0);
      EXPECT_EQ(s.host.changes(), "") << c.name;
    }
}

// These calls act on an entry of a folder, so the danger lies in the folder part of the path.
// phone_rename is tried with the outside folder on either side.
TEST_P(RootFiles, EntryCallsNeverReachThroughAFolderThatLeadsOut) {
  struct Op {
    const char* name;
    std::function<int(Scene&, const std::string& dir)> run;
  } ops[] = {
      {"phone_unlink",
       [](Scene&, const std::string& d) {
         return phone_unlink((d + "/host-file").c_str());
       }},
      {"phone_rename onto",
       [](Scene&, const std::string& d) {
         return phone_rename("/cache/real", (d + "/host-file").c_str());
       }},
      {"phone_rename from",
       [](Scene&, const std::string& d) {
         return phone_rename((d + "/host-file").c_str(), "/cache/taken");
       }},
      {"phone_mkdir",
       [](Scene&, const std::string& d) {
         return phone_mkdir((d + "/made").c_str(), 0755);
       }},
      {"phone_mkdir_mode",
       [](Scene&, const std::string& d) {
         return phone_mkdir_mode((d + "/made").c_str(), 0755);
       }},
      {"phone_symlink",
       [](Scene&, const std::string& d) {
         return phone_symlink("/etc", (d + "/made").c_str());
       }},
      {"phone_bind_unix",
       [](Scene&, const std::string& d) {
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         int rc = phone_bind_unix(fd, (d + "/made").c_str());
         close(fd);
         return rc;
       }},
  };
  // Each call runs twice: first through /data as a link to the host folder, then through `/../`
  // and the host folder's name.
  for (const Op& op : ops)
    for (int dotdot = 0; dotdot < 2; dotdot++) {
      Scene s;
      std::string dir = "/../" + s.host.base();
      if (!dotdot) {
        rmdir(s.root.host("/data").c_str());
        s.link(s.host.dir(), "/data");
        dir = "/data";
      }
      errno = 0;
      EXPECT_NE(op.run(s, dir), 0) << op.name << " " << dir;
      // Stricter than the test for writes, which also takes ENOENT: here the refusal must be the
      // one for leaving the root.
      EXPECT_EQ(errno, EXDEV) << op.name << " " << dir;
      EXPECT_EQ(s.host.changes(), "") << op.name;
    }
}

TEST_P(RootFiles, EntryCallsWorkInsideAndTakeTheLinkItself) {
  Scene s;
  s.link("../cache/real", "/data/link");
  EXPECT_EQ(phone_unlink("/data/link"), 0);  // the link goes, not its target
  EXPECT_EQ(slurp(s.root.host("/cache/real")), "inside");
  EXPECT_EQ(phone_mkdir("/data/new", 0700), 0);
  EXPECT_EQ(phone_mkdir("/data/new", 0700), -1);
  EXPECT_EQ(errno, EEXIST);
  // The target is stored as given, without a check. In /data/new it points to /data/cache/real,
  // which does not exist; after the move to /data it points to /cache/real, so the read below
  // succeeds.
  EXPECT_EQ(phone_symlink("../cache/real", "/data/new/l"), 0);
  EXPECT_EQ(phone_rename("/data/new/l", "/data/l2"), 0);
  EXPECT_EQ(slurp(s.root.host("/data/l2")), "inside");
  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  EXPECT_EQ(phone_bind_unix(fd, "/data/sock"), 0) << strerror(errno);
  close(fd);
  struct stat st;
  ASSERT_EQ(lstat(s.root.host("/data/sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(phone_unlink("/data/gone"), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(RootFilesRegularDeathTest, SpecialFilesAreRefusedWithoutBlocking) {
  ScratchRoot root;
  root.mkdirs("/data/folder");
  ASSERT_EQ(mkfifo(root.host("/data/fifo").c_str(), 0644), 0);
  // A plain read-only open of a FIFO waits for a writer. With O_RDWR it opens at once on Linux, as
  // a folder does with O_RDONLY, so in those cases the refusal has to come from a look at the file
  // type.
  struct Case {
    const char* path;
    int flags;
    int err;
  } cases[] = {
      {"/data/fifo", O_RDONLY, EINVAL},
      {"/data/fifo", O_RDWR, EINVAL},
      {"/data/fifo", O_WRONLY | O_CREAT, ENXIO},  // no reader: never opens
      {"/data/folder", O_RDONLY, EISDIR},
      {"/data/folder", O_RDWR, EISDIR},
  };
  // Runs in a child, because a hanging open could not be stopped from within the test. SIGALRM
  // then ends the child by a signal, which does not count as exit code 0.
  for (const Case& c : cases)
    EXPECT_EXIT(
        {
          alarm(10);  // a watchdog: an open that waits for a writer hangs
          errno = 0;
          exit(phone_open_regular(c.path, c.flags, 0644) == -1 && errno == c.err
                   ? 0
                   : 1);
        },
        testing::ExitedWithCode(0), "")
        << c.path << " " << c.flags;
  EXPECT_EQ(phone_create_file("/data/fifo", O_RDWR, 0644), -1);
  EXPECT_EQ(errno, EINVAL);
  // A rename over the name would succeed and turn the FIFO into a plain file, so the type has to
  // be checked beforehand; the lstat below confirms it is still a FIFO.
  EXPECT_EQ(phone_replace_file("/data/fifo", "x", 1, 0644, 0), -1);
  EXPECT_EQ(errno, EINVAL);
  struct stat st;
  ASSERT_EQ(lstat(root.host("/data/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // not replaced

  root.write("/data/plain", "abc");
  int fd = phone_open_regular("/data/plain", O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // blocking again
  close(fd);
}

TEST(RootFilesReplace, KeepsModeAndLeavesNoSibling) {
  ScratchRoot root;
  root.write("/productinfo/r.bin", "old");
  // Differs from the 0777 passed below, so the check can tell a kept mode from the one in the
  // argument.
  chmod(root.host("/productinfo/r.bin").c_str(), 0640);
  // Static so that the observer, a lambda without captures, can reach it. It is cleared because it
  // outlives one run of the test.
  static std::vector<std::string> steps;
  steps.clear();
  phone_replace_set_step_observer(
      [](const char* step) { steps.push_back(step); });
  EXPECT_EQ(phone_replace_file("/productinfo/r.bin", "new!", 4, 0777,
                               PHONE_REPLACE_DURABLE | PHONE_REPLACE_KEEP_MODE),
            0);
  phone_replace_set_step_observer(NULL);
  // The order matters. The new content is synced before the rename, so after a crash the name
  // leads to the old file or the complete new one, and syncing the folder afterwards makes the
  // rename itself last.
  EXPECT_EQ(steps, (std::vector<std::string>{"temp-created", "temp-written",
                                             "temp-synced", "renamed",
                                             "folder-synced"}));
  EXPECT_EQ(root.read("/productinfo/r.bin"), "new!");
  EXPECT_EQ(mode_of(root.host("/productinfo/r.bin")), 0640u);
  // There is no earlier file and no PHONE_REPLACE_KEEP_MODE, so the mode in the argument applies.
  EXPECT_EQ(phone_replace_file("/productinfo/fresh", "n", 1, 0604, 0), 0);
  EXPECT_EQ(mode_of(root.host("/productinfo/fresh")), 0604u);
  // Counting the entries finds a left-over temporary file whatever its name is.
  int entries = 0;
  if (DIR* d = opendir(root.host("/productinfo").c_str())) {
    while (readdir(d) != NULL) entries++;
    closedir(d);
  }
  EXPECT_EQ(entries, 4);  // ".", "..", r.bin, fresh
  EXPECT_EQ(phone_replace_file("/missing/r.bin", "n", 1, 0644, 0), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(RootFilesTerminal, OnlyATerminalMayLieOutsideTheRoot) {
  ScratchRoot root;
  HostFolder host;
  root.mkdirs("/dev");
  // Opens the master side of a pseudo-terminal, whose other side has a device name outside the
  // root. O_NOCTTY keeps it from becoming the test's controlling terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // Both steps have to come before the other side can be opened.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  ASSERT_EQ(symlink(ptsname(master), root.host("/dev/stty_lte0").c_str()), 0);
  ASSERT_EQ(symlink(host.file().c_str(), root.host("/dev/stty_lte1").c_str()),
            0);
  // A character device but not a terminal, which shows that being a device is not enough to be let
  // through.
  ASSERT_EQ(symlink("/dev/null", root.host("/dev/stty_lte2").c_str()), 0);
  root.write("/dev/stty_w0", "");

  int fd = phone_open_terminal("/dev/stty_lte0", O_RDWR | O_NOCTTY);
  EXPECT_GE(fd, 0) << strerror(errno);
  EXPECT_TRUE(isatty(fd));
  close(fd);
  for (const char* refused : {"/dev/stty_lte1", "/dev/stty_lte2"}) {
    EXPECT_EQ(phone_open_terminal(refused, O_RDWR | O_NOCTTY), -1) << refused;
    EXPECT_EQ(errno, EXDEV) << refused;
  }
  fd = phone_open_terminal("/dev/stty_w0", O_RDWR | O_NOCTTY);
  EXPECT_GE(fd, 0);  // a plain file inside the root is fine
  close(fd);
  // Kept open until here, since the other side needs a live master while it is being tested.
  close(master);
  EXPECT_EQ(host.changes(), "");
}

}  // namespace
