// The SIM test (case 15) with its pretest, and the telephony test (case 26):
// both talk to the modem over its AT channels.
#pragma once

#include <stddef.h>

#include "test_worker.h"

#define SIM_REPLY_SIZE 512
#define SIM_MAX 2

// The number of SIMs the last SIM check found present.
extern int s_sim_state;
// The row labels of the SIM test.
extern const char* const sim_name[SIM_MAX];

// The SIM test's worker; its running flag is the SIM-check run flag.
struct sim_test_state {
  test_worker worker;
};
extern sim_test_state g_sim_test;
void sim_test_reset(void);

// The SIM state in an "AT+EUICC?" reply (0: present), or -1 when the reply
// has no "EUICC" or no number after it. The reply is cut in place.
int sim_state_from_reply(char* reply);
// SIM presence of phone `phone`: the state, or -1 when the command failed.
int sim_state_of(int phone);

// 1 when an "AT+CREG?" reply says registered: mode 2 and state 1, 5 or 8.
// The reply is cut in place.
int creg_registered(char* reply);

int isLteOnly(void);
void* sim_check_thread(void* arg);
