// The kernel command line's "modem=" value.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "common/common_log.h"
#include "platform/phone_root.h"
#include "startup.h"

// Reads /proc/cmdline into a zeroed buffer, has cmdline_modem_value cut out the word after
// "modem=", and startup_modem_restarting compares that word with "shutdown". The result is emptied
// before the file is opened, so a failed call still leaves a terminated text behind.
int factrory_parse_cmdline(char* value, size_t len) {
  if (value == NULL || len == 0) return -1;
  value[0] = '\0';
  char cmdline[4096];
  memset(cmdline, 0, sizeof(cmdline));
  int fd = open(phone_path("/proc/cmdline"), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    LOGE("%s: /proc/cmdline open error\n", __func__);
    return -1;
  }
  ssize_t n;
  do {
    // One byte is held back, so the zeroed buffer stays terminated even when the read fills it.
    n = read(fd, cmdline, sizeof(cmdline) - 1);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0) {
    LOGE("%s: cmdline modem=NULL\n", __func__);
    return -1;
  }
  return cmdline_modem_value(cmdline, value, len);
}

int cmdline_modem_value(const char* cmdline, char* value, size_t len) {
  if (value == NULL || len == 0) return -1;
  value[0] = '\0';
  const char* start = strstr(cmdline, "modem=");
  if (start == NULL) {
    LOGE_AS("factrory_parse_cmdline", "cmdline 'modem=' is not exist\n");
    return -1;
  }
  start += strlen("modem=");
  // The kernel ends the file with a newline: it ends the last word too.
  size_t vlen = strcspn(start, " \n");
  // With len 5 the word "shutdown" is cut from 8 characters to 4, and "shut" plus its terminator
  // fills the buffer.
  if (vlen > len - 1) vlen = len - 1;
  memcpy(value, start, vlen);
  value[vlen] = '\0';
  return 0;
}

int startup_modem_restarting(void) {
  char value[64];
  return factrory_parse_cmdline(value, sizeof(value)) == 0 &&
         strcmp(value, "shutdown") == 0;
}
