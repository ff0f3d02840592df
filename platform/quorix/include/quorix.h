// The chip maker's AT-command library: one AT command to the modem that
// serves a SIM, its response back.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Sends `cmd` to the modem of SIM `sim_id` and copies its response into
// `resp` (`size` bytes). A response of `size` bytes or more fills `resp`
// completely and is not terminated. 0 on success, -1 when the command could
// not be sent.
int sendATCmd(int sim_id, const char* cmd, char* resp, int size);

#ifdef __cplusplus
}
#endif
