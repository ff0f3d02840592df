// Shared body of the fake trusted applications of the simulated secure
// world: a port on the host IPC layer, a wait_any loop serving every
// channel, and per-command answer overrides read from a script file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "trusty/ipc.h"

typedef std::vector<uint8_t> bytes;

// The answer the fake means to send to one request; the script may change
// it before it goes out.
struct fake_answer {
  bytes msg;  // word, then body; empty sends nothing
};

// A fake peer: its port, and the function that turns a request into its
// default answer (and updates the fake's state).
struct fake_peer {
  const char* name;  // script and journal name, e.g. "keymaster"
  const char* port;
  uint32_t recv_bufs;
  size_t recv_buf_size;
  ipc::uuid_t uuid;
  void (*answer)(const bytes& request, fake_answer* out);
};

// Runs the fake: phone root, identity, the optional late port creation, then
// the loop. Returns only when the port cannot be created or waiting fails.
int fake_peer_main(const fake_peer* peer);

// Appends one line to "<root>/host/secure-world/<name>.journal". The file
// stays open and its lines are buffered: the fake's loop writes them out
// before each answer and before it waits.
void fake_journal(const char* name, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
// Writes the buffered journal lines out.
void fake_journal_flush();

// Little-endian helpers.
void put_word(bytes* b, uint32_t w);
uint32_t get_word(const bytes& b, size_t at);
