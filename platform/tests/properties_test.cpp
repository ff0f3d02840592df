/*
 * Tests the property calls against files under /host of a scratch root: the values, the rules for
 * services and the journal of service requests. Each test makes its own ScratchRoot before its
 * first property call, so values do not carry over. The service hook belongs to the process and
 * not to the root, so the test that sets it also clears it. The final test puts links in place of
 * the files and checks that nothing outside the root changes.
 */
#include <cutils/properties.h>
#include <sys/system_properties.h>

#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host_folder.h"
#include "platform/journal.h"
#include "platform/property_hooks.h"
#include "scratch_root.h"

namespace {

// Reads a property and also checks, at each use, that the returned length fits the string. A
// mismatch is reported but does not stop the test.
std::string get(const char* key, const char* def = NULL) {
  char value[PROPERTY_VALUE_MAX];
  int len = property_get(key, value, def);
  EXPECT_EQ(len, (int)strlen(value));
  return value;
}

TEST(Properties, MissingKeyGivesTheDefault) {
  ScratchRoot root;
  EXPECT_EQ(get("ro.missing"), "");
  EXPECT_EQ(get("ro.missing", "fallback"), "fallback");
  // Longer than a value may be, so the default must be cut to PROPERTY_VALUE_MAX - 1 characters,
  // leaving room for the terminator.
  std::string long_default(200, 'd');
  EXPECT_EQ(get("ro.missing", long_default.c_str()),
            std::string(PROPERTY_VALUE_MAX - 1, 'd'));
}

TEST(Properties, ReadsTheLaidOutFileAndKeepsItAcrossSets) {
  ScratchRoot root;
  // Only the first `=` splits a line: `persist.x=a=b` is the key `persist.x` with the value `a=b`.
  // The comment and the line without `=` must not disturb the entries around them.
  root.write("/host/properties",
             "# comment\nro.sf.hwrotation=180\npersist.x=a=b\nbroken line\n");
  EXPECT_EQ(get("ro.sf.hwrotation"), "180");
  EXPECT_EQ(get("persist.x"), "a=b");
  ASSERT_EQ(property_set("sys.new", "1"), 0);
  EXPECT_EQ(get("ro.sf.hwrotation"), "180");
  EXPECT_EQ(get("sys.new"), "1");
  ASSERT_EQ(property_set("sys.new", ""), 0);
  EXPECT_EQ(get("sys.new", "unset"), "unset");  // empty reads as unset
  EXPECT_EQ(get("sys.new"), "");
}

TEST(Properties, RefusesWhatTheFileCouldNotHold) {
  ScratchRoot root;
  std::string max_value(PROPERTY_VALUE_MAX - 1, 'v');
  std::string too_long(PROPERTY_VALUE_MAX, 'v');
  // A key with `=` would change meaning in the file: `a=b` set to `x` gives the line `a=b=x`,
  // which reads back as `a` with value `b=x`. A line break would split an entry in two. A null
  // value, unlike a null key, is accepted.
  struct Case {
    const char* key;
    const char* value;
    int rc;
  } cases[] = {
      {"a.b", max_value.c_str(), 0},
      {"a.b", too_long.c_str(), -1},
      {"", "x", -1},
      {NULL, "x", -1},
      {"a=b", "x", -1},
      {"a\nb", "x", -1},
      {"a.b", "two\nlines", -1},
      {"a.c", NULL, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(property_set(c.key, c.value), c.rc) << (c.key ? c.key : "NULL");
  // The value from the first row must have survived the two refused sets of the same key.
  EXPECT_EQ(get("a.b"), max_value);
}

TEST(Properties, ReadOnlyPropertiesAreSetOnce) {
  ScratchRoot root;
  EXPECT_EQ(property_set("ro.serialno", "first"), 0);
  EXPECT_EQ(property_set("ro.serialno", "second"), -1);
  EXPECT_EQ(get("ro.serialno"), "first");
}

// A `ctl.` key is a request, not a stored value: its effect is seen in `init.svc.<service>`, and
// reading `ctl.start` afterwards gives the default.
TEST(Properties, ServiceControlIsJournalledAndReflected) {
  ScratchRoot root;
  EXPECT_EQ(property_set("ctl.start", "wcnd"), 0);
  EXPECT_EQ(get("init.svc.wcnd"), "running");
  EXPECT_EQ(property_set("ctl.stop", "wcnd"), 0);
  EXPECT_EQ(get("init.svc.wcnd"), "stopped");
  EXPECT_EQ(property_set("ctl.restart", "media"), 0);
  EXPECT_EQ(get("init.svc.media"), "running");
  // Refused before it reaches the journal, which is expected below to hold just the three accepted
  // requests.
  EXPECT_EQ(property_set("ctl.start", "../evil"), -1);
  EXPECT_EQ(get("ctl.start", "none"), "none");
  EXPECT_EQ(root.read("/host/journal"),
            "service: ctl.start wcnd\nservice: ctl.stop wcnd\nservice: "
            "ctl.restart media\n");
}

TEST(Properties, AStuckServiceTakesRequestsButKeepsItsState) {
  ScratchRoot root;
  root.write("/host/init-rules", "# service rule\nzygote stuck\n");
  // Sets the state by hand, so there is a value that the stop request could wrongly change.
  EXPECT_EQ(property_set("init.svc.zygote", "running"), 0);
  EXPECT_EQ(property_set("ctl.stop", "zygote"), 0);
  EXPECT_EQ(get("init.svc.zygote"), "running");
  EXPECT_EQ(property_set("ctl.stop", "netd"), 0);  // not listed: stops
  EXPECT_EQ(get("init.svc.netd"), "stopped");
  // The journal records what was asked for, so zygote's stop appears although its state did not
  // move.
  EXPECT_EQ(root.read("/host/journal"),
            "service: ctl.stop zygote\nservice: ctl.stop netd\n");
}

// Parallel writers must never lose each other's updates.
TEST(Properties, ParallelThreadsAndProcessesLoseNoUpdate) {
  ScratchRoot root;
  // Four processes and four threads with 25 keys each put 200 entries into one shared file.
  const int kWriters = 4, kKeys = 25;
  // Reports failure by its return value, because a gtest check failing in a forked child would not
  // reach the parent's results.
  auto write_keys = [](int writer) {
    for (int k = 0; k < kKeys; k++) {
      std::string key = "w" + std::to_string(writer) + ".k" + std::to_string(k);
      if (property_set(key.c_str(), std::to_string(k).c_str()) != 0)
        return false;
    }
    return true;
  };

  std::vector<pid_t> children;
  // The processes are forked before any writer thread starts. A fork copies only the calling
  // thread, and a lock held by another one would stay locked in the child.
  for (int w = 0; w < kWriters; w++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // Without _exit the child would carry on with this loop and fork writers of its own.
    if (pid == 0) _exit(write_keys(w) ? 0 : 1);
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  // Numbers 4 to 7, so the threads share no key with the processes. `w` is captured by value
  // because the loop goes on changing it.
  for (int w = kWriters; w < 2 * kWriters; w++)
    threads.emplace_back([&, w] { EXPECT_TRUE(write_keys(w)); });
  for (auto& t : threads) t.join();

  // One deadline for all children together. WNOHANG makes waitpid return 0 while a child still
  // runs, so a writer stuck on a lock fails the test instead of hanging it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (pid_t pid : children) {
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        for (pid_t p : children) kill(p, SIGKILL);  // our own children only
        FAIL() << "writer processes did not finish";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // No two writers share a key, so a missing one means that another writer saved the file from an
  // outdated copy.
  for (int w = 0; w < 2 * kWriters; w++)
    for (int k = 0; k < kKeys; k++) {
      std::string key = "w" + std::to_string(w) + ".k" + std::to_string(k);
      EXPECT_EQ(get(key.c_str()), std::to_string(k)) << key;
    }
}

TEST(Properties, RecordsCountEverySetInTheirSerial) {
  ScratchRoot root;
  root.write("/host/properties", "laid.out=1\n");
  EXPECT_EQ(__system_property_find("never.set"), nullptr);
  const prop_info* laid = __system_property_find("laid.out");
  ASSERT_NE(laid, nullptr);
  EXPECT_EQ(__system_property_serial(laid), 0u);  // laid out, never set

  ASSERT_EQ(property_set("sys.a", "x"), 0);
  const prop_info* a = __system_property_find("sys.a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(__system_property_find("sys.a"), a);  // one record per name
  // Between the two readings `sys.a` is set once, to the value it already has, and `sys.b` once. A
  // rise of exactly one shows that an unchanged value counts and that another name's set does not.
  uint32_t first = __system_property_serial(a);
  ASSERT_EQ(property_set("sys.a", "x"), 0);  // the same value counts too
  ASSERT_EQ(property_set("sys.b", "y"), 0);
  EXPECT_EQ(__system_property_serial(a), first + 1);

  char name[PROP_NAME_MAX], value[PROP_VALUE_MAX];
  EXPECT_EQ(__system_property_read(a, name, value), 1);
  EXPECT_STREQ(name, "sys.a");
  EXPECT_STREQ(value, "x");

  // init's reports move the service's serial as well.
  ASSERT_EQ(property_set("ctl.start", "svc"), 0);
  const prop_info* svc = __system_property_find("init.svc.svc");
  ASSERT_NE(svc, nullptr);
  uint32_t started = __system_property_serial(svc);
  ASSERT_EQ(property_set("ctl.stop", "svc"), 0);
  EXPECT_EQ(__system_property_serial(svc), started + 1);
  // The result is the length of the value, 7 for `stopped`. The name buffer may be null when the
  // name is not wanted.
  EXPECT_EQ(__system_property_read(svc, nullptr, value), 7);
  EXPECT_STREQ(value, "stopped");
}

// The hook is registered as a plain function, so the test passes its reply in and gets the calls
// back through these globals.
std::vector<std::string> hook_calls;
int hook_reply;

int record_hook(const char* action, const char* service) {
  hook_calls.push_back(std::string(action) + " " + service);
  // This set runs inside the outer one of the `ctl.` key, so the hook has to be called at a point
  // where a further set can go through; a lock still held there could hang both.
  if (hook_reply == 0) property_set("init.svc.by_hook", "hooked");
  return hook_reply;
}

TEST(Properties, ServiceHookPlaysInitInsteadOfTheDefault) {
  ScratchRoot root;
  hook_calls.clear();
  phone_property_set_service_hook(record_hook);
  hook_reply = 0;  // the hook reports (here: on another key) or nobody does
  EXPECT_EQ(property_set("ctl.start", "quiet"), 0);
  EXPECT_EQ(get("init.svc.quiet", "none"), "none");
  EXPECT_EQ(get("init.svc.by_hook"), "hooked");
  hook_reply = 1;  // the usual report after the hook ran
  EXPECT_EQ(property_set("ctl.stop", "loud"), 0);
  EXPECT_EQ(get("init.svc.loud"), "stopped");
  // Must be undone here, or the hook would stay in place for later tests in the same process.
  phone_property_set_service_hook(nullptr);
  EXPECT_EQ(property_set("ctl.start", "plain"), 0);
  EXPECT_EQ(get("init.svc.plain"), "running");

  EXPECT_EQ(hook_calls,
            (std::vector<std::string>{"ctl.start quiet", "ctl.stop loud"}));
  // All three requests are journalled, whether or not a hook answered them.
  EXPECT_EQ(root.read("/host/journal"),
            "service: ctl.start quiet\nservice: ctl.stop loud\nservice: "
            "ctl.start plain\n");
}

}  // namespace

namespace {

// The host-side files of the root behind links: properties, their lock and
// the journal never write out of the root, and a link inside is followed.
TEST(HostFilesOfTheRoot, NeverWriteThroughALinkOut) {
  struct Case {
    const char* file;  // under /host
    bool folder;       // the whole host/ folder leads out instead
    std::function<int()> write;
  } cases[] = {
      {"properties", false, [] { return property_set("sys.x", "1"); }},
      {"properties.lock", false, [] { return property_set("sys.x", "1"); }},
      {"properties", true, [] { return property_set("sys.x", "1"); }},
      {"journal", false, [] { return phone_journal("signal", "1 9"); }},
      {"journal", true, [] { return phone_journal("signal", "1 9"); }},
  };
  for (const Case& c : cases) {
    ScratchRoot root;
    HostFolder host;
    std::string path = root.host(std::string("/host/") + c.file);
    // Moves the real folder aside first, as symlink fails when the name is taken.
    if (c.folder) {
      rename(root.host("/host").c_str(), root.host("/host.moved").c_str());
      ASSERT_EQ(symlink(host.dir().c_str(), root.host("/host").c_str()), 0);
    } else {
      ASSERT_EQ(symlink(host.file().c_str(), path.c_str()), 0);
    }
    EXPECT_NE(c.write(), 0) << c.file << (c.folder ? " (folder)" : "");
    // A failing return value is not enough: the call could have created or emptied a file outside
    // before it gave up.
    EXPECT_EQ(host.changes(), "") << c.file << (c.folder ? " (folder)" : "");
  }
  ScratchRoot root;
  root.write("/data/props", "a=1\n");
  // The target counts from the link's own folder, /host, so it names /data/props under the same
  // root. The set must update that file and keep its `a=1`.
  ASSERT_EQ(symlink("../data/props", root.host("/host/properties").c_str()), 0);
  ASSERT_EQ(property_set("b", "2"), 0);
  EXPECT_EQ(root.read("/data/props"), "a=1\nb=2\n");
  EXPECT_EQ(get("a"), "1");
}

}  // namespace
