// The script of a fake peer: "<root>/host/secure-world/<name>.script". Its
// text is kept in memory and read again whenever the file changes (inode,
// size or change time), so a test can change it while the fake runs.
// One directive a line ('#' starts a comment):
//   port-delay-ms N           create the port N ms late (read at start)
//   answer CMD word HEX32     the answer's first word (e.g. 0000000a)
//   answer CMD body HEX       the bytes after the word
//   answer CMD length N       the answer cut or padded with zeros to N bytes
//   answer CMD none           no answer at all
//   answer CMD hangup         close the channel instead of answering
//   answer CMD delay-ms N     wait N ms before answering
// CMD is the request's first word, decimal or 0x-hex.
#pragma once

#include <stdint.h>

#include <vector>

typedef std::vector<uint8_t> bytes;

struct fake_override {
  bool has_word = false;
  uint32_t word = 0;
  bool has_body = false;
  bytes body;
  long length = -1;
  bool none = false;
  bool hangup = false;
  long delay_ms = 0;
};

// The overrides for requests whose first word is `cmd`.
fake_override fake_script_for(const char* name, uint32_t cmd);

// The port delay of the script, 0 when none.
long fake_script_port_delay(const char* name);
