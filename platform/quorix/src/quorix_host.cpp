// The host's AT-command library: the modem's responses are scripted in
// "<root>/host/quorix/responses", one line per SIM and command:
//   SIM<TAB>COMMAND<TAB>RESPONSE
// (RESPONSE takes \n, \r, \t and \\). The first line for the SIM and the
// command answers; without one the command cannot be sent (-1). Every
// command sent is journalled ("at: SIM COMMAND").
#include "quorix.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/journal.h"
#include "platform/phone_root.h"

namespace {

const char kResponses[] = "/host/quorix/responses";

std::string unescape(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p != '\\' || p[1] == '\0') {
      out += *p;
      continue;
    }
    p++;
    switch (*p) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      default:
        out += *p;
        break;
    }
  }
  return out;
}

// The scripted response of `sim_id` to `cmd`; false when none is.
bool find_response(int sim_id, const char* cmd, std::string* response) {
  FILE* f = fopen(phone_path(kResponses), "r");
  if (f == nullptr) return false;
  char* line = nullptr;
  size_t cap = 0;
  bool found = false;
  while (!found && getline(&line, &cap, f) > 0) {
    line[strcspn(line, "\n")] = '\0';
    char* tab1 = strchr(line, '\t');
    if (tab1 == nullptr) continue;
    char* tab2 = strchr(tab1 + 1, '\t');
    if (tab2 == nullptr) continue;
    *tab1 = *tab2 = '\0';
    char* end = nullptr;
    long sim = strtol(line, &end, 10);
    if (end == line || *end != '\0' || sim != sim_id) continue;
    if (strcmp(tab1 + 1, cmd) != 0) continue;
    *response = unescape(tab2 + 1);
    found = true;
  }
  free(line);
  fclose(f);
  return found;
}

}  // namespace

extern "C" int sendATCmd(int sim_id, const char* cmd, char* resp, int size) {
  if (cmd == nullptr || resp == nullptr || size <= 0) return -1;
  phone_journal("at", "%d %s", sim_id, cmd);
  std::string response;
  if (!find_response(sim_id, cmd, &response)) return -1;
  size_t n = response.size() < (size_t)size ? response.size() : (size_t)size;
  memcpy(resp, response.data(), n);
  if (n < (size_t)size) resp[n] = '\0';
  return 0;
}
