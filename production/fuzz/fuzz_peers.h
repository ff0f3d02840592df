// Scripted peers of the production application built from fuzz input: the
// peers' answers, and the check that nothing secret reached the log.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "trusty/ipc_script.h"

// Queues up to four answers on scripted channel `chan`, one released after
// each send of the code under test: bytes of any length (up to 96), or a
// hang-up.
void fuzz_peer_answers(FuzzBytes& in, int chan);

// Scripts up to three more connections to `port`, each with its answers;
// a connection may also be refused.
void fuzz_peer_connections(FuzzBytes& in, const char* port);

// Remembers bytes that count as key material for the log check: a run of 8
// of them that holds a byte no log text holds (shorter or printable runs
// turn up in the log's own texts by chance).
void fuzz_secret(const std::string& bytes);
// Remembers data the log shows as a text by design (the Soter device id):
// the check takes it out of each line before it looks for secrets.
void fuzz_public(const std::string& bytes);
// Aborts when a line logged since the last reset holds a remembered secret,
// as raw bytes or as hex; then forgets the log and the secrets.
void fuzz_check_log(void);
// Installs the log sink the check reads (instead of dropping lines).
void fuzz_capture_log(void);
