// fake_modem: runs the simulated phone's modem and its daemons' sockets
// until standard input closes (see README.md).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fake_modem.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"
#include "socket_peer.h"

namespace {

// Turns the command line into a scripted modem and three socket peers, starts them, and then only
// waits for standard input to end. The six channel paths come from the family, numbered 0 to 5,
// and any family other than "w" gets the lte names. The ready file is written only after every
// start has succeeded, and what two of the peers received is saved once they have stopped.
std::vector<std::string> family_channels(const std::string& family) {
  const char* stem = family == "w" ? "/dev/stty_w" : "/dev/stty_lte";
  std::vector<std::string> paths;
  for (int n : {0, 1, 2, 3, 4, 5}) paths.push_back(stem + std::to_string(n));
  return paths;
}

void save_received(SocketPeer& peer, const std::string& file) {
  std::string text;
  for (const std::string& msg : peer.received()) text += msg + '\n';
  phone_replace_file(("/host/" + file).c_str(), text.data(), text.size(), 0644,
                     0);
}

}  // namespace

int main(int argc, char** argv) {
  phone_root_init_laid_out("fake_modem");
  std::string family = "lte";
  std::string script;
  SocketPeerSession alive;
  int bounce = 0;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--family" && i + 1 < argc)
      family = argv[++i];
    else if (arg == "--script" && i + 1 < argc)
      script = argv[++i];
    else if (arg == "--alive" && i + 1 < argc)
      alive.chunks.push_back(argv[++i]);
    else if (arg == "--bounce" && i + 1 < argc)
      bounce = atoi(argv[++i]);
    else {
      fprintf(stderr,
              "usage: fake_modem [--family lte|w] [--script FILE] [--bounce N] "
              "[--alive TEXT]...\n");
      return 2;
    }
  }
  if (alive.chunks.empty()) alive.chunks.push_back("Modem Alive");

  FakeModem modem;
  if (!script.empty() && !modem.load_script(script)) {
    fprintf(stderr, "fake_modem: cannot read %s\n", script.c_str());
    return 1;
  }
  std::string why;
  SocketPeer control, wcnd, brelmodem;
  // The hang-up sessions go in before the lasting one: --bounce 2 queues two hang-ups and then the
  // alive session, while 0 or text that atoi cannot read queues none.
  for (int i = 0; i < bounce; i++)
    control.add_session({{}, true});  // hangs up: the program connects again
  control.add_session(alive);
  // The chain ends at the first failure, so the reason printed belongs to the start that failed.
  if (!modem.start(family_channels(family), &why) ||
      !control.start("control_modem", &why) || !wcnd.start("wcnd", &why) ||
      !brelmodem.start("brelmodem", &why)) {
    fprintf(stderr, "fake_modem: %s\n", why.c_str());
    return 1;
  }
  std::string ready = std::to_string(getpid()) + '\n';
  phone_replace_file("/host/fake_modem.ready", ready.data(), ready.size(), 0644,
                     0);

  char buf[64];
  // The bytes themselves are ignored; end of file or a read error ends the wait.
  while (read(0, buf, sizeof(buf)) > 0) {
  }
  control.stop();
  wcnd.stop();
  brelmodem.stop();
  save_received(wcnd, "wcnd.log");
  save_received(brelmodem, "brelmodem.log");
  modem.stop();
  return 0;
}
