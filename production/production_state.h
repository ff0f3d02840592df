// State the trusted application keeps for its whole life: the connections
// opened at start-up that the commands use.
#pragma once

#include "trusty/ipc.h"

struct production_state {
  // The keymaster connection of start-up, used by PRODUCTION_SEND_KEYBOX;
  // ERR_CHANNEL_CLOSED once the keymaster hung up.
  ipc::handle_t keymaster_conn;
  // The IFAA application's channel when connected at start-up; -15 once it
  // hung up; 0 when the connection never completed.
  ipc::handle_t ifaa_handle;
};

extern production_state g_production;
