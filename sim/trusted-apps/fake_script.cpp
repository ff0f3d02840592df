// Reading the fake peers' script files; see fake_script.h.
#include "fake_script.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

#include "platform/phone_root.h"

namespace {

// The script's text as last read, and what the file was then: it is read
// again only when its inode, size or change times differ. File times tick
// coarsely, so a file changed shortly before it was read may change again
// with the same times: such a read is not trusted ("settled" stays false).
struct script_cache {
  std::string name;
  bool present = false;
  bool settled = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {0, 0};
  struct timespec ctime = {0, 0};
  std::string text;
} g_cache;

void script_cache_reset() {
  g_cache = script_cache{};
}

std::string script_path(const char* name) {
  char path[128];
  snprintf(path, sizeof(path), "/host/secure-world/%s.script", name);
  return phone_path(path);
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The script of `name`, empty when there is none.
const std::string& script_text(const char* name) {
  std::string path = script_path(name);
  struct stat st;
  bool present = stat(path.c_str(), &st) == 0;
  if (g_cache.name == name && present == g_cache.present &&
      (!present || g_cache.settled) &&
      (!present ||
       (st.st_dev == g_cache.dev && st.st_ino == g_cache.ino &&
        st.st_size == g_cache.size && same_time(st.st_mtim, g_cache.mtime) &&
        same_time(st.st_ctim, g_cache.ctime))))
    return g_cache.text;
  script_cache_reset();
  g_cache.name = name;
  FILE* f = present ? fopen(path.c_str(), "r") : nullptr;
  if (f && fstat(fileno(f), &st) == 0) {
    g_cache.present = true;
    g_cache.dev = st.st_dev;
    g_cache.ino = st.st_ino;
    g_cache.size = st.st_size;
    g_cache.mtime = st.st_mtim;
    g_cache.ctime = st.st_ctim;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t age_ms = ((int64_t)now.tv_sec - st.st_ctim.tv_sec) * 1000 +
                     (now.tv_nsec - st.st_ctim.tv_nsec) / 1000000;
    g_cache.settled = age_ms > 100;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) g_cache.text.append(buf, n);
  }
  if (f) fclose(f);
  return g_cache.text;
}

// Calls `line_fn` with each line of the script (at most `cap` - 1 bytes of
// it, terminated), as reading the file line by line with fgets would.
template <typename F>
void for_each_line(const std::string& text, size_t cap, F line_fn) {
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    size_t stop = end == std::string::npos ? text.size() : end + 1;
    // fgets hands a longer line over in pieces of cap - 1 bytes.
    while (at < stop) {
      size_t take = stop - at < cap - 1 ? stop - at : cap - 1;
      line.assign(text, at, take);
      at += take;
      line_fn(&line[0]);
    }
  }
}

int parse_hex(const char* text, bytes* out) {
  out->clear();
  size_t n = strlen(text);
  if (n % 2) return -1;
  for (size_t i = 0; i < n; i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end;
    long v = strtol(pair, &end, 16);
    if (*end) return -1;
    out->push_back((uint8_t)v);
  }
  return 0;
}

}  // namespace

fake_override fake_script_for(const char* name, uint32_t cmd) {
  fake_override o;
  for_each_line(script_text(name), 8192, [&](char* line) {
    char* hash = strchr(line, '#');
    if (hash) *hash = '\0';
    char key[32], what[32], value[8000] = "";
    if (sscanf(line, "%31s", key) != 1 || strcmp(key, "answer") != 0) return;
    char cmd_text[32];
    if (sscanf(line, "%*s %31s %31s %7999s", cmd_text, what, value) < 2) return;
    if (strtoul(cmd_text, nullptr, 0) != cmd) return;
    if (!strcmp(what, "word")) {
      o.has_word = true;
      o.word = (uint32_t)strtoul(value, nullptr, 16);
    } else if (!strcmp(what, "body")) {
      o.has_body = parse_hex(value, &o.body) == 0;
    } else if (!strcmp(what, "length")) {
      o.length = strtol(value, nullptr, 0);
    } else if (!strcmp(what, "none")) {
      o.none = true;
    } else if (!strcmp(what, "hangup")) {
      o.hangup = true;
    } else if (!strcmp(what, "delay-ms")) {
      o.delay_ms = strtol(value, nullptr, 0);
    }
  });
  return o;
}

long fake_script_port_delay(const char* name) {
  long delay = 0;
  for_each_line(script_text(name), 256, [&](char* line) {
    long v;
    if (sscanf(line, "port-delay-ms %ld", &v) == 1) delay = v;
  });
  return delay;
}
