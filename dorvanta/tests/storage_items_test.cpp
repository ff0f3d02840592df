// The memory-card test and its pretest, and the eMMC test: the card device,
// the recorded mounts, the size nodes and the read-write check.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "item_phone.h"
#include "item_storage.h"
#include "journal_reader.h"

namespace {

// The count includes "." and ".." and the descriptor opendir itself uses, so only the difference
// between two calls means anything.
int open_descriptors(void) {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (readdir(d)) n++;
  closedir(d);
  return n;
}

// Looks for the text anywhere within a journal line, so callers may give just its beginning.
bool journal_has(const ScratchRoot& root, const std::string& line) {
  for (const std::string& l : journal_lines(root))
    if (l.find(line) != std::string::npos) return true;
  return false;
}

class StorageTest : public ItemTest {
 protected:
  // Also called again for each row of the failure table, so it has to rebuild the whole state and
  // not rely on a fresh fixture.
  void SetUp() override {
    ItemTest::SetUp();
    clean();
    phone.root.write(SDCARD_DEVICE, "");
    phone.root.write(SDCARD_SIZE_NODE, "15523840\n");
    phone.root.mkdirs("/storage/emulated/0");
    phone.root.mkdirs("/storage/sdcard1");
    // A file where a folder is expected: test.txt cannot be created below it, so the read-write
    // check fails.
    phone.root.write("/storage/plain-file", "x");
    unsetenv("SECONDARY_STORAGE");
    setenv("EXTERNAL_STORAGE", "/storage/emulated/0", 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so values left here would reach later tests.
    unsetenv("SECONDARY_STORAGE");
    unsetenv("EXTERNAL_STORAGE");
    clean();
    ItemTest::TearDown();
  }
  void clean(void) {
    for (const char* dir : {"/dev/block", "/sys/block", "/storage"})
      std::filesystem::remove_all(phone.root.host(dir));
    unlink(phone.root.host("/host/journal").c_str());
  }
  int run(test_start_fn item, int id) {
    auto r = start(item);
    int ret = finish(r);
    EXPECT_EQ(phone_verdict(id), ret);
    return ret;
  }
};

std::string pattern(void) {
  // Built with an explicit length because the pattern holds zero bytes. It runs 0 to 255 twice, so
  // byte 300 is 44.
  std::string p(512, '\0');
  for (int i = 0; i < 512; i++) p[i] = (char)(i % 256);
  return p;
}

TEST_F(StorageTest, CardPresentMountedSizedAndWrittenPasses) {
  EXPECT_EQ(run(test_sdcard_start, 14), 1);
  EXPECT_TRUE(journal_has(phone.root,
                          "mount: /dev/block/mmcblk1p1 /storage/sdcard0 vfat"));
  // The file is looked for in the EXTERNAL_STORAGE folder, not at the mount point, as the mount is
  // only recorded.
  EXPECT_EQ(phone.root.read("/storage/emulated/0/test.txt"), pattern());
}

TEST_F(StorageTest, CardFailures) {
  struct fail_case {
    const char* what;
    const char* remove;     // a file removed first
    const char* secondary;  // SECONDARY_STORAGE, or nullptr
    const char* external;   // EXTERNAL_STORAGE, or nullptr
  };
  const fail_case cases[] = {
      {"no card", SDCARD_DEVICE, nullptr, "/storage/emulated/0"},
      {"no size node", SDCARD_SIZE_NODE, nullptr, "/storage/emulated/0"},
      {"no storage folder set", nullptr, nullptr, nullptr},
      {"storage is a plain file", nullptr, nullptr, "/storage/plain-file"},
      {"secondary is preferred", nullptr, "/storage/plain-file",
       "/storage/emulated/0"},
      {"storage folder missing", nullptr, nullptr, "/storage/none"},
  };
  for (const fail_case& c : cases) {
    // Restores the card, the size node and the variables that the row before took away.
    SetUp();
    if (c.remove) unlink(phone.root.host(c.remove).c_str());
    if (c.secondary) setenv("SECONDARY_STORAGE", c.secondary, 1);
    if (c.external)
      setenv("EXTERNAL_STORAGE", c.external, 1);
    else
      unsetenv("EXTERNAL_STORAGE");
    EXPECT_EQ(run(test_sdcard_start, 14), 2) << c.what;
    // The device is checked before mounting and everything else after it, so only the row without
    // a card leaves no mount in the journal.
    EXPECT_EQ(journal_has(phone.root, "mount: "),
              c.remove == nullptr || std::string(c.remove) != SDCARD_DEVICE)
        << c.what;
  }
}

// The external path is unusable here, so a pass proves that the secondary one was taken.
TEST_F(StorageTest, SecondaryStorageIsUsedWhenSet) {
  setenv("SECONDARY_STORAGE", "/storage/sdcard1", 1);
  setenv("EXTERNAL_STORAGE", "/storage/plain-file", 1);
  EXPECT_EQ(run(test_sdcard_start, 14), 1);
  EXPECT_EQ(phone.root.read("/storage/sdcard1/test.txt"), pattern());
}

TEST_F(StorageTest, AStoragePathTooLongFailsTheReadWriteCheck) {
  // 9 + 4090 = 4099 characters, already beyond Linux's path limit of 4096 before the file name is
  // added.
  std::string dir = "/storage/" + std::string(4090, 'd');
  setenv("EXTERNAL_STORAGE", dir.c_str(), 1);
  EXPECT_EQ(run(test_sdcard_start, 14), 2);
}

TEST_F(StorageTest, PretestMountsOpensAndClosesTheCard) {
  // Equal counts before and after show that the pretest closes the card device it opened.
  int before = open_descriptors();
  EXPECT_EQ(test_sdcard_pretest(), 1);
  EXPECT_EQ(phone_verdict(14), 1);
  EXPECT_EQ(open_descriptors(), before);
  // The pretest mounts through a shell command, so its journal line differs from the full test's
  // "mount:" line. The two blanks are part of the expected text.
  EXPECT_TRUE(journal_has(
      phone.root, "command: mount -t vfat /dev/block/mmcblk1p1  /sdcard"));
  unlink(phone.root.host(SDCARD_DEVICE).c_str());
  EXPECT_EQ(test_sdcard_pretest(), 2);
  EXPECT_EQ(phone_verdict(14), 2);
}

TEST_F(StorageTest, EmmcPresenceAndSize) {
  struct emmc_case {
    const char* what;
    bool present;
    const char* size;  // nullptr: no size node
    int verdict;
  };
  // The size node counts sectors of 512 bytes: 7634944 / 2097152 sectors per GB gives the 3.64 of
  // the first row.
  const emmc_case cases[] = {
      {"3.64 GB", true, "7634944\n", 1},
      {"no eMMC", false, nullptr, 2},
      {"empty size node", true, "", 2},
      {"no size node", true, nullptr, 2},
  };
  for (const emmc_case& c : cases) {
    // Removes the nodes of the row before, so that a missing node is really missing. An empty size
    // string still creates the file, while nullptr creates none.
    std::filesystem::remove_all(phone.root.host("/sys/block"));
    if (c.present) phone.root.mkdirs(EMMC_NODE);
    if (c.size) phone.root.write(EMMC_SIZE_NODE, c.size);
    result_store_reset();
    EXPECT_EQ(run(test_emmc_start, 45), c.verdict) << c.what;
  }
}

}  // namespace
