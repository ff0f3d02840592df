// Files of the simulated devices: configuration, logs, display record.
#include "sim_files.h"

#include <devices/sim_devices.h>
#include <platform/phone_root.h>
#include <platform/root_files.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Reads, replaces and appends files under the phone root, and picks "key=value" words out of lines
// of text. The word readers all search through find_word and fall back to a default or 0 when the
// key is missing. sim_display_publish writes its record in the same word form, so that
// sim_display_frame can take it apart with these readers.
int sim_read_file(const char* path, char* buf, size_t len) {
  if (len == 0) return -1;
  int fd = phone_open_regular(path, O_RDONLY, 0);
  if (fd < 0) return -1;
  size_t used = 0;
  // Reading stops at len - 1 bytes to leave room for the terminator, so a longer file is cut
  // there.
  while (used + 1 < len) {
    ssize_t n = read(fd, buf + used, len - 1 - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += (size_t)n;
  }
  close(fd);
  buf[used] = '\0';
  return (int)used;
}

int sim_write_file(const char* path, const char* text) {
  return phone_replace_file(path, text, strlen(text), 0644, 0);
}

int sim_log_line(const char* path, const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(line, sizeof line - 1, fmt, ap);
  va_end(ap);
  if (n < 0) return -1;
  // vsnprintf returns the length the full text would have had, so it is capped before it is used
  // as an index: a text of 600 characters gives n = 510, the newline goes to line[510], and 511
  // bytes are written.
  if (n > (int)sizeof line - 2) n = (int)sizeof line - 2;
  line[n++] = '\n';
  int fd = phone_open_regular(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return -1;
  int ok = write(fd, line, (size_t)n) == n;
  close(fd);
  return ok ? 0 : -1;
}

static const char* find_word(const char* line, const char* key) {
  size_t kl = strlen(key);
  for (const char* p = line; (p = strstr(p, key)) != NULL; p += kl) {
    // A key counts at the start of the line or after a blank, so "width" passes over "xwidth=3"
    // and finds "width=5" behind it.
    int starts = p == line || p[-1] == ' ' || p[-1] == '\t';
    if (starts && p[kl] == '=') return p + kl + 1;
  }
  return NULL;
}

long sim_word_long(const char* line, const char* key, long def) {
  const char* v = find_word(line, key);
  if (v == NULL) return def;
  char* end;
  long value = strtol(v, &end, 0);
  // Base 0 also takes "0x" numbers; end == v means that no digits were read.
  return end == v ? def : value;
}

int sim_word_str(const char* line, const char* key, char* out, size_t outlen) {
  const char* v = find_word(line, key);
  if (v == NULL || outlen == 0) return 0;
  size_t n = strcspn(v, " \t\n");
  if (n >= outlen) n = outlen - 1;
  memcpy(out, v, n);
  out[n] = '\0';
  return 1;
}

int sim_word_lists(const char* line, const char* key, const char* word) {
  char list[128];
  if (!sim_word_str(line, key, list, sizeof list)) return 0;
  for (char *save = NULL, *w = strtok_r(list, ",", &save); w;
       w = strtok_r(NULL, ",", &save))
    if (strcmp(w, word) == 0) return 1;
  return 0;
}

int sim_node_present(const char* phone_path_, const char* node) {
  struct stat st;
  return strcmp(phone_path_, node) == 0 && stat(phone_path(node), &st) == 0;
}

void sim_hex(const unsigned char* data, size_t len, char* out, size_t outlen) {
  if (outlen == 0) return;
  out[0] = '\0';
  size_t at = 0;
  // A later byte needs three characters and the terminator. With outlen 8 two bytes fit as "xx xx"
  // (at = 5), and the third is left out because 5 + 4 is not below 8.
  for (size_t i = 0; i < len && at + 4 < outlen; i++)
    at +=
        (size_t)snprintf(out + at, outlen - at, i ? " %02x" : "%02x", data[i]);
}

int sim_display_publish(const char* node, long offset, int width, int height,
                        int pitch, int pixel_bytes) {
  char text[PATH_MAX + 128];
  snprintf(text, sizeof text,
           "node=%s offset=%ld width=%d height=%d pitch=%d pixel_bytes=%d\n",
           node, offset, width, height, pitch, pixel_bytes);
  return sim_write_file(SIM_DISPLAY_RECORD, text);
}
