// autotest-client: plays the engineering daemon for a running auto-test
// server on the phone at $PHONE_ROOT, as a board-test engineer would.
//   autotest-client [--timeout S] CMD [DATA-HEX]
//   autotest-client [--timeout S] --script FILE
// CMD is a command number (decimal, or hexadecimal with 0x), DATA-HEX the
// request's data bytes. It listens on the phone's "eng_brimvla_sck", waits
// up to 60 s for the server to connect, reads its hello, sends each request
// and prints one line per reply: "count=N payload=<hex>". A script file
// holds one "CMD [DATA-HEX]" a line ('#' starts a comment), sent in order
// on one connection. Replies are waited for up to 30 s each (--timeout).
// Exit status: 0 when every reply came, 1 on a time-out or a closed
// connection, 2 on bad arguments.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eng_daemon.h"
#include "hex_text.h"
#include "platform/phone_root.h"

namespace {

const int kConnectWaitMs = 60000;
const int kDefaultReplyWaitS = 30;

struct Request {
  uint8_t cmd;
  std::string data;
};

void usage(void) {
  fprintf(stderr,
          "usage: autotest-client [--timeout S] CMD [DATA-HEX]\n"
          "       autotest-client [--timeout S] --script FILE\n");
}

// Parses "CMD [DATA-HEX]"; false when either is malformed.
bool parse_request(const std::string& cmd_text, const std::string& hex,
                   Request* out) {
  char* end = nullptr;
  errno = 0;
  unsigned long cmd = strtoul(cmd_text.c_str(), &end, 0);
  if (cmd_text.empty() || *end != '\0' || errno != 0 || cmd > 0xff ||
      cmd_text[0] == '-')
    return false;
  // One word of hex digits: no blanks inside, as a shell hands it over.
  if (hex.find(' ') != std::string::npos || !hex_text::parse(hex, &out->data) ||
      out->data.size() > ENG_REQ_MAX - 8)
    return false;
  out->cmd = (uint8_t)cmd;
  return true;
}

bool read_script(const char* path, std::vector<Request>* requests) {
  std::ifstream in(path);
  if (!in) {
    fprintf(stderr, "autotest-client: cannot read %s\n", path);
    return false;
  }
  std::string line;
  for (int n = 1; std::getline(in, line); n++) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string cmd, hex, extra;
    if (!(words >> cmd)) continue;
    words >> hex;
    Request r;
    if ((words >> extra) || !parse_request(cmd, hex, &r)) {
      fprintf(stderr, "autotest-client: %s:%d: not \"CMD [DATA-HEX]\"\n", path,
              n);
      return false;
    }
    requests->push_back(r);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int reply_wait_s = kDefaultReplyWaitS;
  const char* script = nullptr;
  std::vector<std::string> words;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--timeout" && i + 1 < argc) {
      reply_wait_s = atoi(argv[++i]);
      if (reply_wait_s <= 0) {
        usage();
        return 2;
      }
    } else if (a == "--script" && i + 1 < argc) {
      script = argv[++i];
    } else {
      words.push_back(a);
    }
  }
  std::vector<Request> requests;
  if (script != nullptr) {
    if (!words.empty() || !read_script(script, &requests)) {
      usage();
      return 2;
    }
  } else {
    Request r;
    if (words.empty() || words.size() > 2 ||
        !parse_request(words[0], words.size() > 1 ? words[1] : "", &r)) {
      usage();
      return 2;
    }
    requests.push_back(r);
  }

  phone_root_init("autotest-client");
  EngDaemon daemon;
  std::string why, hello;
  if (!daemon.listen(ENG_SOCKET_NAME, &why)) {
    fprintf(stderr, "autotest-client: %s\n", why.c_str());
    return 1;
  }
  if (!daemon.accept(kConnectWaitMs, &hello)) {
    fprintf(stderr, "autotest-client: no auto-test server connected\n");
    return 1;
  }
  if (hello != ENG_HELLO)
    fprintf(stderr, "autotest-client: unexpected hello \"%s\"\n",
            hello.c_str());
  for (const Request& r : requests) {
    EngReply reply;
    if (!daemon.request(r.cmd, r.data, reply_wait_s * 1000, &reply)) {
      fprintf(stderr, "autotest-client: no reply to command %u\n", r.cmd);
      return 1;
    }
    printf("count=%d payload=%s\n", reply.count,
           hex_text::of(reply.payload, "").c_str());
    fflush(stdout);
  }
  return 0;
}
