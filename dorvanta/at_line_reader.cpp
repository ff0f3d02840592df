// Line reader of the AT channels: splits the modem's reply stream into lines.
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include "at_channel.h"

namespace {

bool is_line_end(char c) {
  return c == '\r' || c == '\n';
}

// Waits until fd is readable; 1 readable, 0 time-out, -1 error.
int wait_readable(int fd, long wait_ms) {
  struct pollfd p = {fd, POLLIN, 0};
  int timeout =
      wait_ms < 0 ? -1 : (wait_ms > 0x7fffffff ? 0x7fffffff : (int)wait_ms);
  for (;;) {
    int n = poll(&p, 1, timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    return n > 0 ? 1 : 0;
  }
}

// A complete line (or the prompt) from the buffered bytes, or NULL.
char* take_buffered_line(struct at_line_reader* r) {
  if (r->prompt_pending) {
    r->prompt_pending = 0;
    memcpy(r->prompt, "> ", 3);
    return r->prompt;
  }
  while (r->pos < r->len && is_line_end(r->buf[r->pos])) r->pos++;
  for (size_t i = r->pos; i < r->len; i++) {
    if (is_line_end(r->buf[i])) {
      char* line = r->buf + r->pos;
      r->buf[i] = '\0';
      r->pos = i + 1;
      return line;
    }
  }
  size_t left = r->len - r->pos;
  if (left >= 2 && r->buf[r->len - 2] == '>' && r->buf[r->len - 1] == ' ') {
    char* line = r->buf + r->pos;
    r->pos = r->len = 0;
    if (left == 2) {
      memcpy(r->prompt, "> ", 3);
      return r->prompt;
    }
    // Text before the prompt is a line of its own; the prompt follows.
    line[left - 2] = '\0';
    r->prompt_pending = 1;
    return line;
  }
  return NULL;
}

}  // namespace

void at_reader_init(struct at_line_reader* r) {
  r->len = 0;
  r->pos = 0;
  r->buf[0] = '\0';
  r->prompt_pending = 0;
}

char* at_reader_take(struct at_line_reader* r) {
  char* line = take_buffered_line(r);
  if (line != NULL) return line;
  // Move the incomplete rest to the start; a full buffer without a line end
  // is dropped.
  size_t left = r->len - r->pos;
  if (left == AT_LINE_BUFFER_SIZE) left = 0;
  memmove(r->buf, r->buf + r->pos, left);
  r->pos = 0;
  r->len = left;
  return NULL;
}

size_t at_reader_feed(struct at_line_reader* r, const char* data, size_t len) {
  size_t room = AT_LINE_BUFFER_SIZE - r->len;
  if (len > room) len = room;
  memcpy(r->buf + r->len, data, len);
  r->len += len;
  return len;
}

char* at_reader_next(struct at_line_reader* r, int fd, long wait_ms) {
  for (;;) {
    char* line = at_reader_take(r);
    if (line != NULL) return line;
    if (wait_readable(fd, wait_ms) <= 0) return NULL;
    ssize_t n;
    do {
      n = read(fd, r->buf + r->len, AT_LINE_BUFFER_SIZE - r->len);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return NULL;
    r->len += (size_t)n;
  }
}

char* eng_readline(int fd) {
  static thread_local struct at_line_reader reader;
  return at_reader_next(&reader, fd, -1);
}
