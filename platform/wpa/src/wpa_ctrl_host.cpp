// The supplicant's control connections on the simulated phone.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/phone_root.h"
#include "platform/root_files.h"
#include "wpa/wpa_ctrl_seam.h"

namespace {

const char kClientDir[] = "/data/misc/wifi/sockets";
const char kClientPrefix[] = "wpa_ctrl_";  // the library's client socket names
const char kReservedPrefix[] = "@android:";
const char kReservedDir[] = "/dev/socket/";

// Makes the client folder and its missing parents beneath the root.
void make_client_dir(void) {
  std::string dir = kClientDir;
  for (size_t i = 1; i <= dir.size(); i++)
    if (i == dir.size() || dir[i] == '/')
      phone_mkdir(dir.substr(0, i).c_str(), 0770);  // an existing one is fine
}

// The client folder's real host path, made when missing; "" unless it lies
// beneath the root. The library binds (and at close removes) its client
// socket there by that path, which the supplicant also sees as the
// connection's address, so it must be a plain path of the host.
std::string client_dir_path(void) {
  make_client_dir();
  char real[PATH_MAX];
  if (realpath(phone_path(kClientDir), real) == NULL) return "";
  std::string root = phone_root();
  if (root.empty() || strncmp(real, root.c_str(), root.size()) != 0 ||
      real[root.size()] != '/')
    return "";
  return real;
}

// True when nobody receives on the datagram socket file `path` any more.
bool socket_is_stale(const std::string& path) {
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return false;
  strcpy(addr.sun_path, path.c_str());
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool stale =
      connect(fd, (sockaddr*)&addr, sizeof(addr)) != 0 && errno == ECONNREFUSED;
  close(fd);
  return stale;
}

}  // namespace

extern "C" struct wpa_ctrl* phone_wpa_ctrl_open(const char* ctrl_path) {
  if (ctrl_path == NULL) return NULL;
  std::string server;
  if (strncmp(ctrl_path, kReservedPrefix, strlen(kReservedPrefix)) == 0) {
    const char* name = ctrl_path + strlen(kReservedPrefix);
    if (!phone_is_plain_name(name)) return NULL;
    server = phone_path((std::string(kReservedDir) + name).c_str());
  } else {
    server = phone_path(ctrl_path);
  }
  std::string client = client_dir_path();
  if (server.empty() || client.empty()) return NULL;
  return wpa_ctrl_open2(server.c_str(), client.c_str());
}

extern "C" void wpa_ctrl_cleanup(void) {
  std::string through = client_dir_path();
  if (through.empty()) return;
  DIR* d = opendir(through.c_str());
  if (d == NULL) return;
  while (dirent* e = readdir(d)) {
    if (strncmp(e->d_name, kClientPrefix, strlen(kClientPrefix)) != 0) continue;
    std::string path = through + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        socket_is_stale(path))
      phone_unlink((std::string(kClientDir) + "/" + e->d_name).c_str());
  }
  closedir(d);
}

// The portability helpers the library's control-connection object calls.
// Defining them here keeps the library's own helper object out of the link:
// that object also carries process-spawning code (fork/exec), which no
// deliverable may import.
extern "C" {

typedef long os_time_t;
struct os_reltime {
  os_time_t sec;
  os_time_t usec;
};

int os_get_reltime(struct os_reltime* t) {
  struct timespec ts;
  int rc = clock_gettime(CLOCK_MONOTONIC, &ts);
  t->sec = ts.tv_sec;
  t->usec = ts.tv_nsec / 1000;
  return rc;
}

void os_sleep(os_time_t sec, os_time_t usec) {
  if (sec) sleep((unsigned)sec);
  if (usec) usleep((useconds_t)usec);
}

size_t os_strlcpy(char* dest, const char* src, size_t siz) {
  size_t len = strlen(src);
  if (siz > 0) {
    size_t n = len < siz - 1 ? len : siz - 1;
    memcpy(dest, src, n);
    dest[n] = '\0';
  }
  return len;
}

void* os_zalloc(size_t size) {
  return calloc(1, size);
}

}  // extern "C"
