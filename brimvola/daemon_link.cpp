// The connection loop with the engineering daemon.
#include "daemon_link.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cutils/sockets.h>

#include "command_table.h"
#include "platform/local_socket.h"
#include "platform/wait_time.h"
#include "signals.h"

#define BRIM_LOG_TAG BRIM_TAG_LINK
#include "brim_log.h"

namespace {

// poll() bits that end a connection: error, hang-up, invalid.
const short kBadRevents = POLLERR | POLLHUP | POLLNVAL;
static_assert(kBadRevents == 0x38, "the bits the link has always checked");

enum serve_end { RECONNECT, STOPPED };

// The connection loop's lines carry the name they always have.
const char kLoop[] = "brimvola_main";

long now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

bool stop_requested(int stop_fd, long wait_ms) {
  if (stop_fd < 0) {
    if (wait_ms > 0) {
      struct timespec ts = {wait_ms / 1000, (wait_ms % 1000) * 1000000L};
      while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
      }
    }
    return false;
  }
  struct pollfd p = {stop_fd, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, (int)wait_ms);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

// A connected, trusted socket that has said hello, or -1 (logged).
int connect_daemon(const struct daemon_link_config* c) {
  int fd = socket_local_client(c->socket_name,
                               ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM);
  bool ok = fd >= 0;
  // Any local program can listen on an abstract name: only a daemon of a
  // trusted user may drive the server.
  if (ok && !phone_peer_is_trusted(fd)) {
    BLOGE_AS(kLoop, "peer of '%s' is not trusted", c->socket_name);
    errno = EACCES;
    ok = false;
  }
  if (ok && send(fd, DAEMON_HELLO, DAEMON_HELLO_LEN, MSG_NOSIGNAL) < 0)
    ok = false;
  if (ok) {
    BLOGD_AS(kLoop, "aha, im connect to server.");
    return fd;
  }
  BLOGE_AS(kLoop, "error: sck = %d, errno = %d", fd, errno);
  if (fd >= 0) close(fd);
  return -1;
}

void send_reply(int fd, const unsigned char* reply, int count,
                const struct daemon_link_config* c, serve_end* end) {
  unsigned char le[4] = {(unsigned char)count, (unsigned char)(count >> 8),
                         (unsigned char)(count >> 16),
                         (unsigned char)(count >> 24)};
  int sent = asynWrite(fd, le, 4, c->count_write_ms);
  if (sent == 0) {
    // Nothing of this reply went out: the stream is still in step.
    BLOGE_AS(kLoop, "reply count %d dropped", count);
    return;
  }
  if (sent == 4 &&
      (count <= 0 || asynWrite(fd, reply, count, c->payload_write_ms) == count))
    return;
  // Part of a reply went out: only a new connection puts the daemon back
  // in step.
  BLOGE_AS(kLoop, "reply of %d bytes cut short, reconnecting", count);
  *end = RECONNECT;
}

// Serves requests until the connection ends or a stop is requested.
serve_end serve_requests(int fd, unsigned char* buf,
                         const struct daemon_link_config* c) {
  unsigned char* rx = buf;
  unsigned char* reply = buf + TEST_REQ_MAX;
  for (;;) {
    struct pollfd p[2] = {{fd, POLLIN, 0}, {c->stop_fd, POLLIN, 0}};
    errno = 0;
    int n = poll(p, c->stop_fd >= 0 ? 2 : 1, (int)c->request_poll_ms);
    signal_report_pending();
    if (n == 0) {
      BLOGD_AS("asynRead", "poll() timeout: %ld ms", c->request_poll_ms);
      continue;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      BLOGE_AS("asynRead", "poll() error: %s", strerror(errno));
      return RECONNECT;
    }
    if (c->stop_fd >= 0 && (p[1].revents & POLLIN)) return STOPPED;
    if (p[0].revents & kBadRevents) {
      BLOGE_AS("asynRead",
               "poll() returned  success (%d), but with an unexpected revents "
               "bitmask: %#x",
               n, p[0].revents);
      return RECONNECT;
    }
    // Bytes a short request does not carry read as 0, never as the last
    // request's.
    memset(rx, 0, TEST_REQ_MAX);
    ssize_t got;
    do {
      got = read(fd, rx, TEST_REQ_MAX);
    } while (got < 0 && errno == EINTR);
    BLOGD_AS("asynRead", "read %d bytes", (int)got);
    BLOGD_AS(kLoop, "brimvola_main rcv_cnt=%d,errno=%d", (int)got, errno);
    if (got == 0) {
      // End of the stream: a peer that only shut its sending side down
      // never shows a hang-up, and would be read forever.
      BLOGD_AS(kLoop, "peer closed its side");
      return RECONNECT;
    }
    if (got < 0) return RECONNECT;
    int count = test_DoTest(rx, (int)got, reply, TEST_RSP_CAPACITY);
    if (count > TEST_RSP_CAPACITY) {
      BLOGE_AS(kLoop, "count %d is larger than the reply area", count);
      count = -1;
    }
    serve_end end = STOPPED;
    send_reply(fd, reply, count, c, &end);
    if (end == RECONNECT) return RECONNECT;
  }
}

}  // namespace

void daemon_link_config_init(struct daemon_link_config* c) {
  snprintf(c->socket_name, sizeof c->socket_name, "%s",
           phone_socket_name(DAEMON_SOCKET_NAME));
  c->request_poll_ms = phone_wait_ms(DAEMON_REQUEST_POLL_MS);
  c->count_write_ms = phone_wait_ms(DAEMON_COUNT_WRITE_MS);
  c->payload_write_ms = phone_wait_ms(DAEMON_PAYLOAD_WRITE_MS);
  c->retry_ms = phone_wait_ms(DAEMON_RETRY_MS);
  c->stop_fd = -1;
}

int asynWrite(int fd, const unsigned char* buf, int len, long timeout_ms) {
  if (brim_log_wanted(ANDROID_LOG_DEBUG, BRIM_LOG_TAG))
    for (int i = 0; i < len; i++) BLOGD("asynWrite buf[%d]=%d\r\n", i, buf[i]);
  long deadline = now_ms() + timeout_ms;
  int written = 0;
  while (written < len) {
    // A stream socket reports room only when most of its buffer is free,
    // so a reply (at most 2052 bytes) that starts also ends at once.
    long left = deadline - now_ms();
    struct pollfd p = {fd, POLLOUT, 0};
    int n = left > 0 ? poll(&p, 1, (int)left) : 0;
    if (n == 0) {
      BLOGE("poll() timeout: %ld ms", timeout_ms);
      break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      BLOGE("poll() error: %s", strerror(errno));
      break;
    }
    if (p.revents & kBadRevents) {
      BLOGE(
          "poll() returned  success (%d), but with an unexpected revents "
          "bitmask: %#x",
          n, p.revents);
      break;
    }
    // Never blocks past the deadline, never raises SIGPIPE.
    ssize_t w = send(fd, buf + written, (size_t)(len - written),
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (w < 0) {
      BLOGE("write error: %s", strerror(errno));
      break;
    }
    written += (int)w;
  }
  BLOGD("write %d bytes", written);
  return written;
}

int daemon_link_run(const struct daemon_link_config* c) {
  unsigned char* buf = (unsigned char*)malloc(DAEMON_BUFFER_SIZE);
  if (buf == NULL) return -1;
  for (;;) {
    int fd = connect_daemon(c);
    if (fd < 0) {
      if (stop_requested(c->stop_fd, c->retry_ms)) break;
      continue;
    }
    serve_end end = serve_requests(fd, buf, c);
    close(fd);
    if (end == STOPPED) break;
  }
  free(buf);
  return 0;
}
