/*
 * Checks how the supplicant's configuration and entropy files come into being on a scratch phone
 * root. Both calls create a missing file with mode 0660, the configuration from the template and
 * the entropy from random bytes, and keep the content of one that is there. A configuration copy
 * that fails must leave no file, since the next call would take it for a finished one.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ownership.h"
#include "wifi_fixture.h"

namespace {

using WifiFiles = WifiTest;

TEST_F(WifiFiles, MissingConfigIsCopiedFromTheTemplateForTheWifiGroup) {
  ASSERT_EQ(ensure_config_file_exists(WIFI_CONFIG), 0);
  EXPECT_EQ(root_.read(WIFI_CONFIG), template_text());
  EXPECT_EQ(mode_of(WIFI_CONFIG), 0660u);
  struct stat st;
  ASSERT_EQ(stat(root_.host(WIFI_CONFIG).c_str(), &st), 0);
  // User 1000 is Android's system and group 1010 its wifi; the owner is checked only where the
  // process can change it.
  if (phone_chown_applies()) {
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 1010u);
  }
  // An existing file is left as it is.
  root_.write(WIFI_CONFIG, "edited");
  ASSERT_EQ(ensure_config_file_exists(WIFI_CONFIG), 0);
  EXPECT_EQ(root_.read(WIFI_CONFIG), "edited");
}

TEST_F(WifiFiles, CopyFailuresLeaveNoFileBehind) {
  // A folder as the template: it opens, but reading it fails (EISDIR).
  ASSERT_EQ(unlink(root_.host(WIFI_TEMPLATE).c_str()), 0);
  root_.mkdirs(WIFI_TEMPLATE);
  EXPECT_EQ(ensure_config_file_exists(WIFI_CONFIG), -1);
  // The target may already have been created when the read fails, so the copy has to take it away
  // again.
  EXPECT_FALSE(exists(WIFI_CONFIG));

  ASSERT_EQ(rmdir(root_.host(WIFI_TEMPLATE).c_str()), 0);  // no template
  EXPECT_EQ(ensure_config_file_exists(WIFI_CONFIG), -1);
  EXPECT_FALSE(exists(WIFI_CONFIG));

  // A folder that cannot hold the file: nothing is created.
  EXPECT_EQ(ensure_config_file_exists("/data/none/x.conf"), -1);
}

TEST_F(WifiFiles, EntropyFileGetsFreshRandomBytesOnce) {
  ASSERT_EQ(ensure_entropy_file_exists(), 0);
  std::string first = root_.read(WIFI_ENTROPY);
  EXPECT_EQ(first.size(), 21u);
  EXPECT_EQ(mode_of(WIFI_ENTROPY), 0660u);
  ASSERT_EQ(ensure_entropy_file_exists(), 0);  // present: kept
  EXPECT_EQ(root_.read(WIFI_ENTROPY), first);

  ASSERT_EQ(unlink(root_.host(WIFI_ENTROPY).c_str()), 0);
  ASSERT_EQ(ensure_entropy_file_exists(), 0);
  // Two runs of 21 random bytes, 168 bits, do not come out equal by chance in practice.
  EXPECT_NE(root_.read(WIFI_ENTROPY), first);  // no seed built in

  // rmdir takes only an empty folder, so the entropy file has to go first.
  ASSERT_EQ(unlink(root_.host(WIFI_ENTROPY).c_str()), 0);
  ASSERT_EQ(rmdir(root_.host("/data/misc/wifi").c_str()), 0);
  EXPECT_EQ(ensure_entropy_file_exists(), -1);
}

TEST_F(WifiFiles, UnreadableFilesOnlyGetTheirModeBack) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads and writes any file";
  root_.write(WIFI_CONFIG, "kept");
  root_.write(WIFI_ENTROPY, "old seed");
  ASSERT_EQ(chmod(root_.host(WIFI_CONFIG).c_str(), 0), 0);
  ASSERT_EQ(chmod(root_.host(WIFI_ENTROPY).c_str(), 0), 0);
  // A file's owner may change its mode without being able to read it, so both calls can succeed;
  // the contents checked below show that nothing was copied or generated again.
  EXPECT_EQ(ensure_config_file_exists(WIFI_CONFIG), 0);
  EXPECT_EQ(ensure_entropy_file_exists(), 0);
  EXPECT_EQ(mode_of(WIFI_CONFIG), 0660u);
  EXPECT_EQ(mode_of(WIFI_ENTROPY), 0660u);
  EXPECT_EQ(root_.read(WIFI_CONFIG), "kept");
  EXPECT_EQ(root_.read(WIFI_ENTROPY), "old seed");
}

}  // namespace
