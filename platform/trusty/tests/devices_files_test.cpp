// The file-backed device stand-ins: what each request reads and writes
// under the phone root, the one-time fields, failure switches and journal.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host_folder.h"
#include "ipc_test_root.h"
#include "platform/phone_root.h"
#include "trusty/devices.h"

namespace {

// Checks the file-backed devices by placing files under a scratch root, issuing requests, and
// comparing the result code, the argument and the journal. Each test gets its own fixture and so
// its own root, but files persist within a test, which makes the order of its steps matter.
class DeviceFiles : public ::testing::Test {
 protected:
  scratch_root root;
  void SetUp() override {
    ASSERT_EQ(phone_root_use(root.dir.c_str()), 0);
    // A parent must come before its child, as mkdir makes one level at a time.
    for (const char* d :
         {"/dev/efuse", "/dev/rpmb", "/dev/hwkey", "/dev/hwkey/slots"})
      mkdir((root.dir + d).c_str(), 0755);
  }
  // Replaces earlier content. The temporary stream closes at the end of the statement, so the file
  // is complete before the next request reads it.
  void put(const std::string& rel, const std::string& content) {
    std::ofstream(root.dir + rel, std::ios::binary) << content;
  }
  // A missing file reads as an empty string, the same as an empty one.
  std::string get(const std::string& rel) {
    std::ifstream f(root.dir + rel, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(DeviceFiles, LifeCycleStateComesFromItsFileOrTheFailSwitch) {
  uint32_t lcs = 99;
  EXPECT_EQ(tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_READ_LCS, &lcs),
            -2);
  put("/dev/efuse/lcs", "5\n");
  EXPECT_EQ(tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_READ_LCS, &lcs),
            0);
  EXPECT_EQ(lcs, 5u);
  // The lcs file still holds 5, so the switch has to win over it; 99 surviving shows that a failed
  // request leaves the argument untouched.
  put("/dev/efuse/fail.4", "-5");
  lcs = 99;
  EXPECT_EQ(tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_READ_LCS, &lcs),
            -5);
  EXPECT_EQ(lcs, 99u);
}

TEST_F(DeviceFiles, KceIsWrittenOnceAndNeverJournalled) {
  uint8_t kce[tdev::KCE_LENGTH];
  // Sixteen different bytes, 0xA0 to 0xAF, so a shortened or reordered write would show.
  for (size_t i = 0; i < sizeof(kce); i++) kce[i] = (uint8_t)(0xA0 + i);
  EXPECT_EQ(tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_WRITE_KCE, kce),
            0);
  EXPECT_EQ(get("/dev/efuse/kce"), std::string((const char*)kce, sizeof(kce)));
  EXPECT_EQ(tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_WRITE_KCE, kce),
            -1);
  // The refused second write is journalled as well, and both lines give only the length, not the
  // key bytes.
  EXPECT_EQ(get("/dev/efuse/journal"), "write kce len=16\nwrite kce len=16\n");
  struct stat st;
  ASSERT_EQ(stat((root.dir + "/dev/efuse/kce").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DeviceFiles, RotpkIsProgrammedFromTheChipsSourceOnce) {
  uint8_t out[tdev::ROTPK_LENGTH];
  // Filled with a non-zero pattern so that the zeros expected below must come from the read.
  memset(out, 0x55, sizeof(out));
  ASSERT_EQ(tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_READ_ROTPK0, out),
            0);
  EXPECT_EQ(std::string((char*)out, sizeof(out)), std::string(32, '\0'));
  uint8_t arg[2] = {0, 0};
  // Without a source the write fails with -2 and does not use up the single programming: the next
  // attempt succeeds.
  EXPECT_EQ(tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_WRITE_ROTPK, arg),
            -2);
  std::string source(32, 'R');
  put("/dev/efuse/rotpk_source", source);
  EXPECT_EQ(tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_WRITE_ROTPK, arg),
            0);
  EXPECT_EQ(tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_WRITE_ROTPK, arg),
            -1);
  ASSERT_EQ(tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_READ_ROTPK0, out),
            0);
  EXPECT_EQ(std::string((char*)out, sizeof(out)), source);
  EXPECT_EQ(
      get("/dev/efuse/journal"),
      "write rotpk arg=0000\nwrite rotpk arg=0000\nwrite rotpk arg=0000\n");
}

TEST_F(DeviceFiles, RpmbKeyStateFollowsItsFile) {
  // The files stay from row to row, so the absent case must come first and the failure switch
  // last.
  struct row {
    const char* programmed;
    const char* fail;
    int result;
    uint32_t out;
  } rows[] = {{nullptr, nullptr, 0, 0},
              {"0", nullptr, 0, 0},
              {"1", nullptr, 0, 1},
              {"1", "-5", -5, 6}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.programmed ? r.programmed : "absent");
    if (r.programmed) put("/dev/rpmb/key_programmed", r.programmed);
    if (r.fail) put("/dev/rpmb/fail", r.fail);
    // Set afresh for each row: the journal shows it as the input, and the failing row must hand it
    // back unchanged.
    uint32_t arg = 6;
    EXPECT_EQ(
        tdev::control(tdev::IO_DEVICE_RPMB_KEY, tdev::RPMB_KEY_STATE, &arg),
        r.result);
    EXPECT_EQ(arg, r.out);
  }
  EXPECT_EQ(get("/dev/rpmb/journal"),
            "key state in=6\nkey state in=6\nkey state in=6\n"
            "key state in=6\n");
}

// An unknown device, an unknown request and a null argument all give the same code, -8.
TEST_F(DeviceFiles, UnknownDevicesAndRequestsAreRefused) {
  uint32_t arg = 0;
  EXPECT_EQ(tdev::control(5, 1, &arg), -8);
  EXPECT_EQ(tdev::control(tdev::IO_DEVICE_EFUSE, 9, &arg), -8);
  EXPECT_EQ(tdev::control(tdev::IO_DEVICE_RPMB_KEY, 2, &arg), -8);
  EXPECT_EQ(tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_READ_LCS, nullptr),
            -8);
}

TEST_F(DeviceFiles, HardwareKeySlotIsReadWithinTheCallersRoom) {
  EXPECT_EQ(hwkey::open(), 1);
  uint8_t key[32];
  uint32_t size = sizeof(key);
  EXPECT_EQ(hwkey::get_keyslot_data(1, "com.android.trusty.storage_auth.rpmb",
                                    key, &size),
            -2);
  put("/dev/hwkey/slots/com.android.trusty.storage_auth.rpmb",
      std::string(32, 'K'));
  EXPECT_EQ(hwkey::get_keyslot_data(1, "com.android.trusty.storage_auth.rpmb",
                                    key, &size),
            0);
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(std::string((char*)key, 32), std::string(32, 'K'));
  // Size carries the room in and the length out; 16 bytes cannot hold the 32-byte key, so the call
  // fails.
  size = 16;
  EXPECT_EQ(hwkey::get_keyslot_data(1, "com.android.trusty.storage_auth.rpmb",
                                    key, &size),
            -9);
  // Full room again, so that the refusal below is due to the name and not the size.
  size = 32;
  EXPECT_EQ(hwkey::get_keyslot_data(1, "../../etc/passwd", key, &size), -2);
  put("/dev/hwkey/fail_open", "-3");
  EXPECT_EQ(hwkey::open(), -3);
}

}  // namespace

namespace {

// Every write request behind a link out of the root: the journal, the
// one-time fields; the host's files stay as they were.
TEST_F(DeviceFiles, WritesNeverLeaveTheRootThroughALink) {
  uint8_t kce[tdev::KCE_LENGTH] = {1, 2, 3};
  uint8_t rotpk_arg[2] = {0, 0};
  uint32_t state = 6;
  struct Case {
    const char* link;  // made a link to the host file, or (folder) the host
    bool folder;       // folder
    uint32_t device, request;
    void* arg;
  } cases[] = {
      {"/dev/efuse/journal", false, tdev::IO_DEVICE_EFUSE,
       tdev::EFUSE_WRITE_KCE, kce},
      {"/dev/efuse/kce", false, tdev::IO_DEVICE_EFUSE, tdev::EFUSE_WRITE_KCE,
       kce},
      {"/dev/efuse/rotpk", false, tdev::IO_DEVICE_EFUSE,
       tdev::EFUSE_WRITE_ROTPK, rotpk_arg},
      {"/dev/rpmb/journal", false, tdev::IO_DEVICE_RPMB_KEY,
       tdev::RPMB_KEY_STATE, &state},
      {"/dev/efuse", true, tdev::IO_DEVICE_EFUSE, tdev::EFUSE_WRITE_KCE, kce},
  };
  for (const Case& c : cases) {
    HostFolder host;
    // Clears what the previous case wrote. A one-time field left in place would be refused before
    // the link is reached, and symlink fails on a name that exists.
    for (const char* f :
         {"/dev/efuse/journal", "/dev/efuse/kce", "/dev/efuse/rotpk"})
      unlink((root.dir + f).c_str());
    // Gives the rotpk request something to program, so that it does not stop at a missing source.
    put("/dev/efuse/rotpk_source", std::string(32, 'r'));
    std::string link = root.dir + c.link;
    if (c.folder) {
      // The real folder steps aside so that the link can take its name.
      rename(link.c_str(), (link + ".moved").c_str());
      ASSERT_EQ(symlink(host.dir().c_str(), link.c_str()), 0);
    } else {
      ASSERT_EQ(symlink(host.file().c_str(), link.c_str()), 0);
    }
    // The result is not checked, since a request may fail or succeed here; what counts is that the
    // host folder is unchanged.
    tdev::control(c.device, c.request, c.arg);
    EXPECT_EQ(host.changes(), "") << c.link;
    // Removes the link itself, not its target, and must precede the rename because a folder cannot
    // be renamed over a link.
    unlink(link.c_str());
    if (c.folder) rename((link + ".moved").c_str(), link.c_str());
  }
}

TEST_F(DeviceFiles, AFifoInPlaceOfADeviceFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((root.dir + "/dev/efuse/lcs").c_str(), 0644), 0);
  std::string dir = root.dir;
  // Runs in a child process: if the read blocks on the FIFO, the alarm kills only the child and
  // the exit code check fails. The expected -2 is the code an absent file gives.
  EXPECT_EXIT(
      {
        alarm(10);  // a watchdog: the read must not wait for a writer
        phone_root_use(dir.c_str());
        uint32_t lcs = 99;
        exit(tdev::control(tdev::IO_DEVICE_EFUSE, tdev::EFUSE_READ_LCS, &lcs) ==
                     -2
                 ? 0
                 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
