// Waiting for the modem control daemon to report the modem alive.
#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cutils/sockets.h>

#include "common/common_log.h"
#include "platform/local_socket.h"
#include "startup.h"

namespace {

const char kAlive[] = "Modem Alive";
const size_t kAliveLen = sizeof(kAlive) - 1;
const char kSocket[] = "control_modem";

bool cancelled(const std::atomic<int>* cancel) {
  return cancel != NULL && cancel->load() != 0;
}

// Connects to a trusted peer on the daemon's socket, or -1 once cancelled.
int connect_control(const std::atomic<int>* cancel) {
  for (;;) {
    if (cancelled(cancel)) return -1;
    LOGD_AS("detect_modem_control", "try to connect socket %s...\n", kSocket);
    int fd =
        socket_local_client(phone_socket_name(kSocket),
                            ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM);
    LOGD_AS("detect_modem_control", "connect socket %s control_fd=%d\n",
            kSocket, fd);
    if (fd >= 0 && !phone_peer_is_trusted(fd)) {
      // Anyone can bind an abstract name: an untrusted peer is no daemon.
      LOGE_AS("detect_modem_control", "socket %s peer is not trusted\n",
              kSocket);
      close(fd);
      fd = -1;
    }
    if (fd >= 0) {
      LOGD_AS("detect_modem_control", "connect socket %s success\n", kSocket);
      return fd;
    }
    usleep(10 * 1000);
  }
}

}  // namespace

void modem_alive_scan_init(struct modem_alive_scan* s) {
  s->tail_len = 0;
}

int modem_alive_scan_feed(struct modem_alive_scan* s, const char* data,
                          size_t len) {
  // Search the kept bytes followed by the new ones.
  char window[sizeof(s->tail) + 128];
  while (len > 0) {
    size_t take = len < 128 ? len : 128;
    memcpy(window, s->tail, s->tail_len);
    memcpy(window + s->tail_len, data, take);
    size_t n = s->tail_len + take;
    if (memmem(window, n, kAlive, kAliveLen) != NULL) return 1;
    s->tail_len = n < kAliveLen - 1 ? n : kAliveLen - 1;
    memcpy(s->tail, window + n - s->tail_len, s->tail_len);
    data += take;
    len -= take;
  }
  return 0;
}

int modem_control_wait(const std::atomic<int>* cancel) {
  for (;;) {
    int fd = connect_control(cancel);
    if (fd < 0) return -1;
    struct modem_alive_scan scan;
    modem_alive_scan_init(&scan);
    for (;;) {
      char buf[128];
      ssize_t n = read(fd, buf, sizeof(buf) - 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // error or end of stream: connect again
      if (modem_alive_scan_feed(&scan, buf, (size_t)n)) {
        close(fd);
        return 0;
      }
    }
    close(fd);
  }
}

void detect_modem_control(void) {
  modem_control_wait(NULL);
}
