// production-client CMD [PAYLOAD-HEX]: one request to the production port as
// a normal-world tool, and one line with the answer:
//   word=0x%08x status=%d data=<hex>
// Exit 0 when an answer came; 1 when no secure world serves the port, the
// channel closed without an answer or nothing answered within 10 s; 2 for a
// bad command line (each payload fault named).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "platform/phone_root.h"
#include "trusty/ipc_client.h"

namespace {

constexpr char kPort[] = "com.android.trusty.production";
constexpr uint32_t kDeadlineMs = 10000;
constexpr size_t kMaxAnswer = 4096;
constexpr size_t kMaxRequest = 4096;  // the port's message size
constexpr size_t kHeader = 8;         // the command word and a zero word

int usage() {
  fprintf(
      stderr,
      "usage: production-client CMD [PAYLOAD-HEX]  (CMD decimal or 0x-hex)\n");
  return 2;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the bytes of the hex text; -1 (said on standard error) when the
// text is no payload.
int parse_hex(const char* text, std::vector<uint8_t>* out) {
  size_t n = strlen(text);
  for (size_t i = 0; i < n; i++)
    if (hex_value(text[i]) < 0) {
      fprintf(stderr,
              "production-client: payload: character %zu ('%c') is not a hex "
              "digit\n",
              i + 1, text[i]);
      return -1;
    }
  if (n % 2) {
    fprintf(stderr,
            "production-client: payload: %zu hex digits, an odd number: each "
            "byte takes two\n",
            n);
    return -1;
  }
  if (n / 2 > kMaxRequest - kHeader) {
    fprintf(stderr,
            "production-client: payload: %zu bytes is too long; at most %zu "
            "fit the port's %zu-byte messages\n",
            n / 2, kMaxRequest - kHeader, kMaxRequest);
    return -1;
  }
  for (size_t i = 0; i < n; i += 2)
    out->push_back((uint8_t)(hex_value(text[i]) << 4 | hex_value(text[i + 1])));
  return 0;
}

uint32_t le32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return usage();
  char* end;
  unsigned long cmd = strtoul(argv[1], &end, 0);
  if (*end || !argv[1][0] || cmd > 0xFFFFFFFFul) return usage();
  std::vector<uint8_t> req(8, 0);
  for (int i = 0; i < 4; i++) req[i] = (uint8_t)(cmd >> (8 * i));
  if (argc == 3 && parse_hex(argv[2], &req) != 0) return 2;

  phone_root_init("production-client");
  ipc::host_init(nullptr, ipc::IPC_WORLD_NORMAL);
  std::vector<uint8_t> answer(kMaxAnswer);
  long n = ipc_client_call_served(kPort, req.data(), req.size(), answer.data(),
                                  answer.size(), kDeadlineMs);
  if (n == ipc::ERR_NOT_FOUND) {
    fprintf(stderr,
            "production-client: no secure world under %s: start it with "
            "sim/secure-world up\n",
            phone_root());
    return 1;
  }
  if (n == ipc::ERR_TIMED_OUT) {
    fprintf(stderr, "production-client: no answer from %s within 10 s\n",
            kPort);
    return 1;
  }
  if (n == ipc::ERR_TOO_BIG) {
    fprintf(
        stderr,
        "production-client: a request of %zu bytes is over the port's 4096\n",
        req.size());
    return 1;
  }
  if (n < 0) {
    fprintf(
        stderr,
        "production-client: %s closed the channel without an answer (%ld)\n",
        kPort, n);
    return 1;
  }
  if (n < 8) {
    fprintf(stderr, "production-client: answer of %ld bytes is too short\n", n);
    return 1;
  }
  printf("word=0x%08x status=%d data=", le32(answer.data()),
         (int)le32(answer.data() + 4));
  for (long i = 8; i < n; i++) printf("%02x", answer[i]);
  printf("\n");
  return 0;
}
