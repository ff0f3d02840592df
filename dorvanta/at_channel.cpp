// AT command exchanges on the modem's tty channels.
#include "at_channel.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include "common/common_log.h"
#include "modem_state.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"
#include "platform/wait_time.h"

// The paths step by three per phone: phone 2 has stty_lte7 here and stty_lte8 in the telephony
// table, so normal and telephony exchanges do not share a tty.
const char s_lte_normal_at_channel[AT_CHANNEL_PHONES][AT_CHANNEL_PATH_MAX] = {
    "/dev/stty_lte1", "/dev/stty_lte4", "/dev/stty_lte7", "/dev/stty_lte10"};
const char s_w_normal_at_channel[AT_CHANNEL_PHONES][AT_CHANNEL_PATH_MAX] = {
    "/dev/stty_w1", "/dev/stty_w4", "/dev/stty_w7", "/dev/stty_w10"};
const char s_lte_tel_at_channel[AT_CHANNEL_PHONES][AT_CHANNEL_PATH_MAX] = {
    "/dev/stty_lte2", "/dev/stty_lte5", "/dev/stty_lte8", "/dev/stty_lte11"};
const char s_w_tel_at_channel[AT_CHANNEL_PHONES][AT_CHANNEL_PATH_MAX] = {
    "/dev/stty_w2", "/dev/stty_w5", "/dev/stty_w8", "/dev/stty_w11"};

namespace {

// The log texts that tell the two exchange flavours apart.
struct exchange_texts {
  // Passed to the log macros by the shared send_at, so a message still names the public function
  // that was called.
  const char* name;     // function name at the start of each message
  const char* channel;  // "modem" or "tel" in the reply log
};

const exchange_texts kModemTexts = {"modem_send_at", "modem"};
const exchange_texts kTelTexts = {"tel_send_at", "tel"};

// The monotonic clock is used because send_at computes a deadline from it; setting the phone's
// date must not stretch or shorten that wait.
long now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Waits for the first reply bytes. 1 readable, 0 time-out, -1 error.
int wait_first_reply(const exchange_texts& t, int fd, long wait_ms) {
  // The set and the time-out are filled in again on every pass, since select may change both. An
  // interrupted wait therefore starts over with the full `wait_ms`.
  for (;;) {
    fd_set rfds;
    FD_ZERO(&rfds);
    FD_SET(fd, &rfds);
    struct timeval tv;
    // select wants seconds and microseconds apart: 2500 ms becomes 2 s and 500000 us.
    tv.tv_sec = wait_ms / 1000;
    tv.tv_usec = (wait_ms % 1000) * 1000;
    int n = select(fd + 1, &rfds, NULL, NULL, &tv);
    if (n > 0) return 1;
    if (n == 0) return 0;
    if (errno != EINTR && errno != EAGAIN) return -1;
    LOGE_FAIL_AS(t.name, "mmitest select err ");
  }
}

// Repeats the write only when a signal interrupted it before anything was sent. A short count is
// not continued but returned, and send_at treats any count other than the full length as a
// failure.
int write_all(int fd, const char* data, size_t len) {
  ssize_t n;
  do {
    n = write(fd, data, len);
  } while (n < 0 && errno == EINTR);
  return (int)n;
}

// Both public exchanges end up here and differ only in `t`. The time-out is used twice: once for
// the wait until the first bytes arrive, then again as a limit for the rest of the reply, so a
// call can last about two time-outs.
int send_at(const exchange_texts& t, int fd, char* cmd, char* rsp,
            size_t rsplen, int timeout) {
  if (cmd == NULL || fd < 0) {
    LOGE_FAIL_AS(t.name, "error param");
    return -1;
  }
  // An fd_set has room for descriptors below FD_SETSIZE only; FD_SET with a larger one would write
  // outside the set.
  if (fd >= FD_SETSIZE) return -1;
  LOGD_AS(t.name, "[fd:%d] >>>> at_cmd: %s\n", fd, cmd);
  int cmd_len = (int)strlen(cmd);
  int ret = write_all(fd, cmd, (size_t)cmd_len);
  if (ret != cmd_len) {
    LOGE_FAIL_AS(t.name, "mmitest write err, ret=%d, cmd_len=%d\n", ret,
                 cmd_len);
    return -1;
  }
  // The carriage return ends an AT command line. It goes out as a write of its own, so `cmd` needs
  // no room for it.
  if (write_all(fd, "\r", 1) != 1) return -1;

  long wait_ms = phone_wait_s_ms(timeout < 1 ? 5 : timeout);
  int ready = wait_first_reply(t, fd, wait_ms);
  if (ready < 0) return -1;
  if (ready == 0) {
    LOGE_AS(t.name, "mmitest select time out\n");
    return -1;
  }

  // Terminated before any line is read, so a reply of just "OK" leaves an empty text and returns
  // 0.
  if (rsp != NULL && rsplen > 0) rsp[0] = '\0';
  // The whole reply must arrive within one time-out of its first bytes.
  long deadline = now_ms() + wait_ms;
  // The reader lives for this exchange only; bytes it buffered after the final line are dropped
  // with it.
  struct at_line_reader reader;
  at_reader_init(&reader);
  size_t collected = 0;
  for (;;) {
    long left = deadline - now_ms();
    // A passed deadline must become 0, because at_reader_next takes a negative wait as no limit at
    // all. With 0 it still hands out lines that are already buffered or readable.
    char* line = at_reader_next(&reader, fd, left > 0 ? left : 0);
    if (line == NULL) return -1;
    LOGD_AS(t.name, "mmitest %s [fd:%d] <<<< at_rsp: %s\n", t.channel, fd,
            line);
    // The match is anywhere in the line, and "OK" is tested before "ERROR". The closing line
    // itself is neither copied nor counted.
    if (strstr(line, "OK") != NULL) return (int)collected;
    if (strstr(line, "ERROR") != NULL) return -1;
    if (rsp == NULL) continue;
    // With `rsplen` 16 and 10 bytes collected, a line of 5 still fits (15), while one of 6 fails
    // the exchange. Earlier lines stay in `rsp`, terminated.
    size_t line_len = strlen(line);
    // One byte stays free for the terminator.
    if (rsplen == 0 || collected + line_len > rsplen - 1) {
      LOGE_AS(t.name, "mmitest  recv too many word, (%d) > (%d)\n\n",
              (int)(collected + line_len), (int)rsplen);
      return -1;
    }
    memcpy(rsp + collected, line, line_len);
    collected += line_len;
    rsp[collected] = '\0';
  }
}

// Opens the channel `path` (a phone path) for one exchange.
int open_channel(const char* path) {
  // O_NOCTTY keeps the tty from becoming the controlling terminal of the process.
  return phone_open_terminal(path, O_RDWR | O_NOCTTY);
}

}  // namespace

int modem_send_at(int fd, char* cmd, char* rsp, size_t rsplen, int timeout) {
  return send_at(kModemTexts, fd, cmd, rsp, rsplen, timeout);
}

int tel_send_at(int fd, char* cmd, char* rsp, size_t rsplen, int timeout) {
  return send_at(kTelTexts, fd, cmd, rsp, rsplen, timeout);
}

int sendATCmd(int phoneId, char* cmd, char* rsp, size_t rsplen, int timeout) {
  LOGD("%s: sendATCmd: phoneId = %d, cmd = %s\n", __func__, phoneId,
       cmd ? cmd : "(null)");
  if (phoneId < 0 || phoneId >= AT_CHANNEL_PHONES) {
    LOGE_FAIL("get at channel path fail!");
    return -1;
  }
  // Each modem type other than MODEM_LTE takes the w table.
  const char* path = g_modem.type == MODEM_LTE
                         ? s_lte_normal_at_channel[phoneId]
                         : s_w_normal_at_channel[phoneId];
  LOGD("%s: get at channel return: %s\n", __func__, path);
  int fd = open_channel(path);
  if (fd < 0) {
    LOGE("%s: open at channel fail!\n", __func__);
    return -1;
  }
  int ret = modem_send_at(fd, cmd, rsp, rsplen, timeout);
  if (ret == -1) LOGE_FAIL("modem send at fail: ret = %d", ret);
  // The channel is closed whatever the exchange returned, so no descriptor outlives the call.
  close(fd);
  return ret;
}

int telSendAt(int phoneId, char* cmd, char* rsp, size_t rsplen, int timeout) {
  LOGD("%s: telSendAt: phoneId = %d, cmd = %s\n", __func__, phoneId,
       cmd ? cmd : "(null)");
  if (phoneId < 0 || phoneId >= AT_CHANNEL_PHONES) {
    LOGE_FAIL("get tel channel path fail!");
    return -1;
  }
  const char* path = g_modem.type == MODEM_LTE ? s_lte_tel_at_channel[phoneId]
                                               : s_w_tel_at_channel[phoneId];
  LOGD("%s: get tel channel return: %s\n", __func__, path);
  int fd = open_channel(path);
  if (fd < 0) {
    LOGE("%s: open tel channel fail!\n", __func__);
    return -1;
  }
  int ret = tel_send_at(fd, cmd, rsp, rsplen, timeout);
  if (ret == -1) LOGE_FAIL("tel send at fail: ret = %d", ret);
  close(fd);
  return ret;
}
