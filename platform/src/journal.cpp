// The journal of what the host build records instead of doing.
#include "platform/journal.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/phone_root.h"
#include "platform/root_files.h"

enum { JOURNAL_LINE_MAX = 4096 };

const char* phone_journal_path(void) {
  return phone_path("/host/journal");
}

int phone_journal(const char* kind, const char* fmt, ...) {
  char text[JOURNAL_LINE_MAX];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);

  // "<kind>: <text>\n" with newlines escaped, so one record is one line.
  char line[JOURNAL_LINE_MAX * 2 + 64];
  size_t n = (size_t)snprintf(line, sizeof(line), "%s: ", kind);
  for (const char* p = text; *p != '\0' && n + 3 < sizeof(line); p++) {
    if (*p == '\n') {
      line[n++] = '\\';
      line[n++] = 'n';
    } else {
      line[n++] = *p;
    }
  }
  line[n++] = '\n';

  int fd =
      phone_open_regular("/host/journal", O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return -1;
  ssize_t written = write(fd, line, n);
  close(fd);
  return written == (ssize_t)n ? 0 : -1;
}
