#include "fuzz_peers.h"

#include <stdio.h>
#include <stdlib.h>

#include "prod_log.h"

namespace {

std::vector<std::string> g_log;
std::vector<std::string> g_secrets;
std::vector<std::string> g_public;

void keep_line(const char* line) {
  g_log.push_back(line);
  // PHONE_FUZZ_LOGS=1 shows the log, to follow one input.
  static const char* show = getenv("PHONE_FUZZ_LOGS");
  if (show != NULL && show[0] == '1') fprintf(stderr, "%s\n", line);
}

std::string hex(const std::string& b, const char* digits) {
  std::string out;
  for (unsigned char c : b) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

void fuzz_peer_answers(FuzzBytes& in, int chan) {
  int n = in.u8() % 5;
  for (int i = 0; i < n; i++) {
    uint8_t kind = in.u8();
    if (kind % 8 == 0) {
      ipc_script::script_hangup_after_send(chan);
      return;
    }
    std::string b = in.text(96);
    ipc_script::script_message_after_send(
        chan, ipc_script::bytes(b.begin(), b.end()));
  }
}

void fuzz_peer_connections(FuzzBytes& in, const char* port) {
  int n = in.u8() % 4;
  for (int i = 0; i < n; i++) {
    bool refused = (in.u8() % 8) == 0;
    int chan =
        ipc_script::script_connection(port, refused ? ipc::ERR_NOT_FOUND : 0);
    if (!refused) fuzz_peer_answers(in, chan);
  }
}

void fuzz_secret(const std::string& bytes) {
  // A run the log's own texts cannot hold by chance: 8 bytes with one that
  // is no printable character. Its hex form is 16 digits, longer than any
  // number the log prints.
  for (size_t i = 0; i + 8 <= bytes.size(); i++) {
    unsigned char c = (unsigned char)bytes[i];
    if (c >= 0x20 && c < 0x7f) continue;
    size_t at = i >= 7 ? i - 7 : 0;
    g_secrets.push_back(bytes.substr(at, 8));
    return;
  }
}

void fuzz_public(const std::string& bytes) {
  // Printed as a text: up to its first NUL.
  std::string shown = bytes.substr(0, bytes.find('\0'));
  if (!shown.empty()) g_public.push_back(shown);
}

namespace {

// The log cuts its lines to this many bytes.
constexpr size_t kLogLineMax = 511;

// Marks the bytes of `line` that show `p`: whole copies, and a start of `p`
// that runs to the end of a line the log cut.
void mark_public(const std::string& line, const std::string& p,
                 std::vector<bool>* shown) {
  for (size_t at = 0; (at = line.find(p, at)) != std::string::npos; at++)
    for (size_t i = at; i < at + p.size(); i++) (*shown)[i] = true;
  if (line.size() < kLogLineMax) return;
  for (size_t at = line.size() > p.size() ? line.size() - p.size() + 1 : 0;
       at < line.size(); at++) {
    if (line.compare(at, std::string::npos, p, 0, line.size() - at) != 0)
      continue;
    for (size_t i = at; i < line.size(); i++) (*shown)[i] = true;
    return;
  }
}

// The first copy of `form` in `line` that touches no byte shown by design,
// or npos.
size_t unshown_copy(const std::string& line, const std::string& form,
                    const std::vector<bool>& shown) {
  for (size_t at = 0; (at = line.find(form, at)) != std::string::npos; at++) {
    bool touches = false;
    for (size_t i = at; i < at + form.size() && !touches; i++)
      touches = shown[i];
    if (!touches) return at;
  }
  return std::string::npos;
}

}  // namespace

void fuzz_check_log(void) {
  for (const std::string& line : g_log) {
    // What the log shows by design is no finding, nor a secret that the
    // input also sent as such data or that runs into it.
    std::vector<bool> shown(line.size(), false);
    for (const std::string& p : g_public) mark_public(line, p, &shown);
    for (const std::string& secret : g_secrets) {
      const std::string lower = hex(secret, "0123456789abcdef");
      const std::string upper = hex(secret, "0123456789ABCDEF");
      for (const std::string* form : {&secret, &lower, &upper}) {
        if (unshown_copy(line, *form, shown) == std::string::npos) continue;
        fprintf(stderr, "key material %s in the log line: %s\n", lower.c_str(),
                line.c_str());
        abort();
      }
    }
  }
  g_log.clear();
  g_secrets.clear();
  g_public.clear();
}

void fuzz_capture_log(void) {
  prod_log_set_sink(keep_line);
}
