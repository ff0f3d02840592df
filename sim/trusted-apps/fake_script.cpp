// Reading the fake peers' script files; see fake_script.h.
#include "fake_script.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/phone_root.h"

namespace {

FILE* open_script(const char* name) {
  char path[128];
  snprintf(path, sizeof(path), "/host/secure-world/%s.script", name);
  return fopen(phone_path(path), "r");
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
  FILE* f = open_script(name);
  if (!f) return o;
  char line[8192];
  while (fgets(line, sizeof(line), f)) {
    char* hash = strchr(line, '#');
    if (hash) *hash = '\0';
    char key[32], what[32], value[8000] = "";
    if (sscanf(line, "%31s", key) != 1 || strcmp(key, "answer") != 0) continue;
    char cmd_text[32];
    if (sscanf(line, "%*s %31s %31s %7999s", cmd_text, what, value) < 2)
      continue;
    if (strtoul(cmd_text, nullptr, 0) != cmd) continue;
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
  }
  fclose(f);
  return o;
}

long fake_script_port_delay(const char* name) {
  FILE* f = open_script(name);
  if (!f) return 0;
  char line[256];
  long delay = 0;
  while (fgets(line, sizeof(line), f)) {
    long v;
    if (sscanf(line, "port-delay-ms %ld", &v) == 1) delay = v;
  }
  fclose(f);
  return delay;
}
