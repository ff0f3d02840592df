/*
 * Opens and cleans up control connections against a scratch folder that plays the phone's root,
 * then checks what lies on disk. The tests make a ScratchRoot first and create the folder before
 * binding in it, since a bind fails where the folder is missing. The server end is a
 * FakeSupplicant where a reply is wanted, or a bare socket from bind_at where the test itself
 * reads the packet. client_sockets lists what an open, a close or a cleanup left in the client
 * folder.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "fake_supplicant.h"
#include "scratch_root.h"
#include "wpa/wpa_ctrl_seam.h"

namespace {

// A missing folder gives the same empty list as an empty one, and the names come in readdir's
// order, so a caller comparing several must sort them.
std::vector<std::string> client_sockets(const ScratchRoot& root) {
  std::vector<std::string> names;
  DIR* d = opendir(root.host("/data/misc/wifi/sockets").c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  return names;
}

std::string request(wpa_ctrl* ctrl, const char* cmd) {
  char reply[256];
  size_t len = sizeof(reply) - 1;
  if (wpa_ctrl_request(ctrl, cmd, strlen(cmd), reply, &len, nullptr) != 0)
    return "<failed>";
  return std::string(reply, len);
}

// A datagram socket file bound at `path`; closing the fd leaves it stale.
int bind_at(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  strcpy(addr.sun_path, path.c_str());
  // A fatal ASSERT cannot be used in a function that returns a value, so a failed bind is only
  // recorded and the fd is still returned.
  EXPECT_EQ(bind(fd, (sockaddr*)&addr, sizeof(addr)), 0) << path;
  return fd;
}

TEST(WpaCtrlSeam, ConnectsToThePhonePathWithItsClientSocketUnderTheRoot) {
  ScratchRoot root;
  root.mkdirs("/data/system/wpa_supplicant");
  FakeSupplicant fake;
  std::string why;
  ASSERT_TRUE(fake.start(root.host("/data/system/wpa_supplicant/sta"), &why))
      << why;

  wpa_ctrl* ctrl = phone_wpa_ctrl_open("/data/system/wpa_supplicant/sta");
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(request(ctrl, "PING"), "PONG");
  EXPECT_EQ(client_sockets(root).size(), 1u);
  wpa_ctrl_close(ctrl);
  EXPECT_TRUE(client_sockets(root).empty());

  // Nothing is bound at this path, so the open must fail and also leave no client socket behind.
  EXPECT_EQ(phone_wpa_ctrl_open("/data/system/wpa_supplicant/none"), nullptr);
  EXPECT_TRUE(client_sockets(root).empty());
}

TEST(WpaCtrlSeam, ReservedSocketNamesAreFilesUnderDevSocket) {
  ScratchRoot root;
  root.mkdirs("/dev/socket");
  FakeSupplicant fake;
  std::string why;
  ASSERT_TRUE(fake.start(root.host("/dev/socket/wpa_sta"), &why)) << why;
  wpa_ctrl* ctrl = phone_wpa_ctrl_open("@android:wpa_sta");
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(request(ctrl, "ATTACH"), "OK\n");
  wpa_ctrl_close(ctrl);
  // Joined to /dev/socket/, this name would lead back to the socket file used above, so the NULL
  // comes from the name check and not from a missing file.
  EXPECT_EQ(phone_wpa_ctrl_open("@android:../socket/wpa_sta"), nullptr);
}

TEST(WpaCtrlSeam, CleanupRemovesOnlySocketsNobodyHolds) {
  ScratchRoot root;
  root.mkdirs("/data/misc/wifi/sockets");
  std::string dir = root.host("/data/misc/wifi/sockets/");
  close(bind_at(dir + "wpa_ctrl_99999-1"));  // its process is gone
  // The open fd lets cleanup's trial connect succeed, which marks the file as in use.
  int held = bind_at(dir + "wpa_ctrl_99999-2");
  close(bind_at(dir + "other_socket"));  // not a client socket
  root.write("/data/misc/wifi/sockets/wpa_ctrl_note", "a plain file");

  wpa_ctrl_cleanup();
  std::vector<std::string> left = client_sockets(root);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"other_socket", "wpa_ctrl_99999-2",
                                            "wpa_ctrl_note"}));
  close(held);
}

// What a supplicant in another process sees as the sender: a real path
// beneath the root, which any process can answer to.
TEST(WpaCtrlSeam, ClientAddressIsAPlainPathUnderTheRoot) {
  ScratchRoot root;
  root.mkdirs("/data/system/wpa_supplicant");
  int server = bind_at(root.host("/data/system/wpa_supplicant/sta"));
  wpa_ctrl* ctrl = phone_wpa_ctrl_open("/data/system/wpa_supplicant/sta");
  ASSERT_NE(ctrl, nullptr);
  ASSERT_EQ(send(wpa_ctrl_get_fd(ctrl), "PING", 4, 0), 4);
  char buf[16];
  sockaddr_un from = {};
  socklen_t len = sizeof(from);
  ASSERT_EQ(recvfrom(server, buf, sizeof(buf), 0, (sockaddr*)&from, &len), 4);
  // The zeroed address keeps the path NUL-terminated, as recvfrom fills in only the sender's
  // bytes.
  std::string sender = from.sun_path;
  EXPECT_EQ(sender.rfind(root.dir() + "/data/misc/wifi/sockets/wpa_ctrl_", 0),
            0u)
      << sender;
  wpa_ctrl_close(ctrl);
  close(server);
}

}  // namespace
