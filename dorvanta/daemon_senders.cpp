// Senders to the connectivity and modem-log daemons.
#include "daemon_senders.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cutils/sockets.h>

#include "common/common_log.h"
#include "platform/local_socket.h"

namespace {

// Delivers one short text command per connection to a daemon's abstract local socket. The public
// senders choose the daemon name and go through send_to_daemon, which connects, writes once and
// closes without waiting for a reply. Nothing is kept between calls.
const int kConnectTries = 10;

// Connects to the daemon `name`; a peer of an untrusted user is dropped.
int connect_daemon(const char* fn, const char* name) {
  for (int i = 1; i <= kConnectTries; i++) {
    // The pause comes before the first try too, so a send costs at least 10 ms, and ten failed
    // tries at least 100 ms.
    usleep(10 * 1000);
    int fd =
        socket_local_client(phone_socket_name(name),
                            ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM);
    if (fd >= 0 && !phone_peer_is_trusted(fd)) {
      close(fd);
      fd = -1;
      // Set after close(), which may itself change errno.
      errno = EACCES;
    }
    if (fd >= 0) {
      LOGD_AS(fn, "connect <%s> success\n", name);
      return fd;
    }
    if (i < kConnectTries)
      LOGE_FAIL_AS(fn, "connect <%s> faild, try again...", name);
  }
  LOGE_FAIL_AS(fn, "connect <%s> faild", name);
  return -1;
}

int send_to_daemon(const char* fn, const char* name, const char* msg) {
  if (msg == NULL) return -1;
  int fd = connect_daemon(fn, name);
  if (fd < 0) return -1;
  LOGD_AS(fn, "send <%s> to <%s>...\n", msg, name);
  size_t len = strlen(msg) + 1;
  ssize_t n;
  do {
    // MSG_NOSIGNAL turns a peer that has hung up into an EPIPE error instead of a process-ending
    // SIGPIPE.
    n = send(fd, msg, len, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  int ret = 0;
  // A short write counts as failure.
  if (n == (ssize_t)len) {
    LOGD_AS(fn, "send AT cmd success!\n");
  } else {
    LOGE_FAIL_AS(fn, "send AT cmd failed");
    ret = -1;
  }
  close(fd);
  return ret;
}

}  // namespace

int wcn_send_at(char* msg) {
  return send_to_daemon(__func__, "wcnd", msg);
}

int brelmodem_send(char* msg) {
  return send_to_daemon(__func__, "brelmodem", msg);
}

void flush_wcn_log(void) {
  char poweron[] = "wcn poweron";
  char flush[] = "wcn at+flushwcnlog";
  char save[] = "SAVE_LAST_LOG WCN";
  wcn_send_at(poweron);
  wcn_send_at(flush);
  brelmodem_send(save);
}
