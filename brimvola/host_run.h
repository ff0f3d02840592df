// What a run on the simulated phone adds (nothing on the phone): every key
// wait is published, so a tool driving the phone knows when a judged test
// waits for the operator.
#pragma once

#define HOST_KEY_WAITS_FILE "/host/brimvola.key-waits"

void host_run_install(void);
