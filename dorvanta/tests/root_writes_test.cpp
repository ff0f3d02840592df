// The factory program's files under the phone root: a result file or the
// recovery command behind a link that leads out of the root is refused with
// the usual log text and the host's file stays as it was; a link inside the
// root is followed; a FIFO or a folder in place of a file is refused at once
// instead of hanging the program; a short result file says so.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "config_file.h"
#include "host_folder.h"
#include "journal_reader.h"
#include "log_records.h"
#include "menu_record.h"
#include "platform/wait_time.h"
#include "result_store.h"
#include "scratch_root.h"
#include "startup.h"
#include "test_items.h"

namespace {

const std::string kWipe(
    "--wipe_data\n--locale=zh_CN\0--reason=wipe_data_via_recovery\n\0", 60);

// How a scene makes a file of the phone lead somewhere else.
enum Lead { kFileLinkOut, kRelativeLinkOut, kFolderLinkOut, kLinkInside };

const char* lead_name(Lead how) {
  switch (how) {
    case kFileLinkOut:
      return "absolute link to a host file";
    case kRelativeLinkOut:
      return "relative link to a host file";
    case kFolderLinkOut:
      return "folder linked to a host folder";
    default:
      return "link inside the root";
  }
}

// A phone root with the program's folders and a host folder beside it.
struct Scene {
  ScratchRoot root;
  HostFolder host;
  std::string folder_link;  // a link the folder scene adds to the host

  Scene() {
    phone_time_set_scale(0.001);
    result_store_reset();
    pcba_phone = 0;
    root.mkdirs("/productinfo");
    root.mkdirs("/cache/recovery");
    root.mkdirs("/data");
  }
  ~Scene() { phone_time_set_scale(0); }

  // Makes phone path `file` of folder `folder` lead as `how` says; an inside
  // link leads to /data/inside.
  void lead(Lead how, const std::string& folder, const std::string& file) {
    std::string up;  // from the file's folder back to the root
    for (size_t i = 1; i < file.size(); i++)
      if (file[i] == '/') up += "../";
    std::string target;
    switch (how) {
      case kFileLinkOut:
        target = host.file();
        break;
      case kRelativeLinkOut:
        target = up + "../" + host.base() + "/host-file";
        break;
      case kLinkInside:
        target = up + "data/inside";
        break;
      case kFolderLinkOut:
        // The folder itself leads out, to a folder where the file's name is
        // a link to the host's file.
        ASSERT_EQ(rename(root.host(folder).c_str(),
                         root.host(folder + ".moved").c_str()),
                  0);
        ASSERT_EQ(symlink(host.dir().c_str(), root.host(folder).c_str()), 0);
        folder_link = host.dir() + file.substr(folder.size());
        ASSERT_EQ(symlink("host-file", folder_link.c_str()), 0);
        return;
    }
    unlink(root.host(file).c_str());
    ASSERT_EQ(symlink(target.c_str(), root.host(file).c_str()), 0);
  }
  // What changed in the host folder, but for the link the scene made there.
  std::string host_changes() {
    if (!folder_link.empty()) unlink(folder_link.c_str());
    return host.changes();
  }
};

const Lead kLeadsOut[] = {kFileLinkOut, kRelativeLinkOut, kFolderLinkOut};

TEST(RootWrites, ResultFilesAreNeverWrittenOutOfTheRoot) {
  struct Writer {
    const char* name;
    std::function<void()> run;
    const char* log;  // the text the refusal is logged with
  } writers[] = {
      {"write_bin", [] { write_bin(PHONE_RESULT_FILE); },
       "write_bin: mmitest open /productinfo/wholephonetest.txt failed.[18]"},
      {"read_bin", [] { read_bin(); },
       "read_bin: mmitest open /productinfo/wholephonetest.txt failed[18]"},
      {"updata_test_result",
       [] { updata_test_result(PHONE_RESULT_MENU, true); },
       "write_bin: mmitest open /productinfo/wholephonetest.txt failed.[18]"},
  };
  for (Lead how : kLeadsOut)
    for (const Writer& w : writers) {
      Scene s;
      s.root.write(PCBA_RESULT_FILE, std::string(256, '\0'));
      s.lead(how, "/productinfo", PHONE_RESULT_FILE);
      save_result(3, 1);
      LogRecords log;
      w.run();
      EXPECT_TRUE(log.has(w.log)) << lead_name(how) << ", " << w.name << "\n"
                                  << log.all();
      EXPECT_EQ(s.host_changes(), "") << lead_name(how) << ", " << w.name;
    }
  // Start-up's creation of a missing file: a dangling link out of the root.
  Scene s;
  ASSERT_EQ(symlink((s.host.dir() + "/made").c_str(),
                    s.root.host(PCBA_RESULT_FILE).c_str()),
            0);
  LogRecords log;
  test_result_mkdir();
  EXPECT_TRUE(log.has("mmitest,create /productinfo/PCBAtest.txt failed.[18]"))
      << log.all();
  EXPECT_EQ(s.host_changes(), "");
}

TEST(RootWrites, AResultFileLinkedInsideTheRootIsFollowed) {
  Scene s;
  s.root.write("/data/inside", std::string(256, '\0'));
  chmod(s.root.host("/data/inside").c_str(), 0640);
  s.lead(kLinkInside, "/productinfo", PHONE_RESULT_FILE);
  save_result(3, 1);
  ASSERT_EQ(write_bin(PHONE_RESULT_FILE), 0);
  std::string written = s.root.read("/data/inside");
  ASSERT_EQ(written.size(), 256u);
  EXPECT_EQ(written[4 * 3 + 3], 1);
  struct stat st;
  ASSERT_EQ(lstat(s.root.host(PHONE_RESULT_FILE).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));  // the link stays a link
  ASSERT_EQ(stat(s.root.host("/data/inside").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // and its target keeps its mode
  memset(g_result_store.phone_result, 0, sizeof(g_result_store.phone_result));
  read_bin();
  EXPECT_EQ(g_result_store.phone_result[4 * 3 + 3], 1);
}

TEST(RootWrites, TheRecoveryCommandIsNeverWrittenOutOfTheRoot) {
  for (Lead how : kLeadsOut) {
    Scene s;
    s.lead(how, "/cache/recovery", "/cache/recovery/command");
    LogRecords log;
    EXPECT_EQ(phone_shutdown(), -1) << lead_name(how);
    EXPECT_TRUE(
        log.has("phone_shutdown: open /cache/recovery/command "
                "failed.[18]"))
        << lead_name(how) << "\n"
        << log.all();
    EXPECT_TRUE(journal_lines(s.root).empty()) << "no reboot without it";
    EXPECT_EQ(s.host_changes(), "") << lead_name(how);
  }
  Scene s;
  s.lead(kLinkInside, "/cache/recovery", "/cache/recovery/command");
  phone_shutdown();
  EXPECT_EQ(s.root.read("/data/inside"), kWipe);
  EXPECT_EQ(journal_lines(s.root),
            std::vector<std::string>{"reboot: reboot recovery"});
}

// Runs `body` in a child process that a watchdog alarm ends after 10 s; the
// child's exit status (a signal: the body hung).
int run_bounded(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(10);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(RootWrites, SpecialFilesInPlaceOfFilesAreRefusedAtOnce) {
  struct Case {
    const char* name;
    const char* path;  // made a FIFO, or a folder
    bool folder;
    std::function<void()> run;
    const char* log;
  } cases[] = {
      {"start-up with a FIFO result file", PHONE_RESULT_FILE, false,
       [] {
         test_result_mkdir();
         read_bin();
       },
       "read_bin: mmitest open /productinfo/wholephonetest.txt failed[22]"},
      {"writing to a FIFO result file", PCBA_RESULT_FILE, false,
       [] { write_bin(PCBA_RESULT_FILE); },
       "write_bin: mmitest open /productinfo/PCBAtest.txt failed.[22]"},
      {"a folder as result file", PHONE_RESULT_FILE, true, [] { read_bin(); },
       "read_bin: mmitest open /productinfo/wholephonetest.txt failed[21]"},
      {"a FIFO configuration file", "/vendor/etc/PCBA.conf", false,
       [] { parse_config(); },
       "parse_config: mmitest open /vendor/etc/PCBA.conf failed! -1 IN[22]"},
      {"a FIFO recovery command", "/cache/recovery/command", false,
       [] { phone_shutdown(); },
       "phone_shutdown: open /cache/recovery/command failed.[22]"},
  };
  for (const Case& c : cases) {
    Scene s;
    s.root.write(PCBA_RESULT_FILE, std::string(256, '\0'));
    std::string dir = s.root.host(c.path);
    s.root.mkdirs(
        std::string(c.path).substr(0, std::string(c.path).rfind('/')));
    unlink(dir.c_str());
    ASSERT_EQ(c.folder ? mkdir(dir.c_str(), 0755) : mkfifo(dir.c_str(), 0644),
              0)
        << c.name;
    int status = run_bounded([&] {
      LogRecords log;
      c.run();
      if (log.has(c.log)) return 0;
      fprintf(stderr, "%s: not logged: %s\n%s", c.name, c.log,
              log.all().c_str());
      return 3;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << c.name
        << (WIFSIGNALED(status) ? ": hung until the watchdog" : ": see above");
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(c.folder ? S_ISDIR(st.st_mode) : S_ISFIFO(st.st_mode), true)
        << c.name << ": replaced";
  }
}

TEST(RootWrites, AShortResultFileSaysItEndedEarly) {
  Scene s;
  s.root.write(PHONE_RESULT_FILE, std::string(100, '\x07'));
  errno = ENOENT;  // what a stale errno would show
  LogRecords log;
  read_bin();
  EXPECT_TRUE(
      log.has("read_bin: read /productinfo/wholephonetest.txt "
              "failed,len = 100[61][No data available]"))
      << log.all();
}

}  // namespace
