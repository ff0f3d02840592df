// The scripted, in-process form of the IPC layer (library trusty_ipc_script),
// linked into unit tests instead of trusty_ipc. A test describes the peers:
// which connects succeed, what each channel receives, which calls fail and
// with what, and afterwards reads what was sent.
//
// Rules of the script:
// - connect(name) takes the next connection scripted for that port name
//   (script_connection); with none left it gives ERR_NOT_FOUND.
// - A channel's queued messages and hang-up are there from the start (level
//   MSG and HUP), so a synchronous client finds its answer when it waits.
// - One-shot items (script_event, script_wait_error) are handed out by wait
//   and wait_any before the channel's level state, in the order queued.
// - Calls with queued results (send, get_msg, read_msg) take them in order;
//   afterwards they behave normally. A scripted hang-up happens after the
//   peer took what was sent, so sends still succeed unless a result says
//   otherwise.
// - wait_any reports ports with pending clients (script_client) as READY
//   and channels with events; when nothing is left it returns the end
//   error (script_end_wait_any, default ERR_GENERIC), which ends an event
//   loop under test. wait on a channel with nothing left gives
//   ERR_TIMED_OUT and counts a stall.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "trusty/ipc.h"

namespace ipc_script {

typedef std::vector<uint8_t> bytes;

// Forgets every port, channel and queued item; handles start at 1 again.
void reset();

// Scripts the next connection to port `name`: `connect_result` < 0 makes that
// connect fail with it; 0 lets it succeed. Returns the channel's script id.
int script_connection(const char* name, int connect_result = 0);

// A client of port `port_name` (created by the code under test) that waits
// to be accepted, with its UUID; it arrives once wait_any has reported
// `after_events` events. Returns the channel's script id.
int script_client(const char* port_name, const ipc::uuid_t* uuid = nullptr,
                  int after_events = 0);

void script_message(int chan, const bytes& msg);
void script_hangup(int chan);
// Arrives once the code under test has sent one more message on the channel
// (each send releases the next arrival, in order): an answer, a further
// request, or a hang-up.
void script_message_after_send(int chan, const bytes& msg);
void script_hangup_after_send(int chan);
void script_event(int chan, uint32_t events);
void script_wait_error(int chan, int err);
void script_send_result(int chan, long result);
void script_get_msg_error(int chan, int err);
void script_read_result(int chan, long result);

// An event the port receives before its level state (e.g. an error bit).
void script_port_event(const char* port_name, uint32_t events);
void script_end_wait_any(int err);

// What the code under test did.
const std::vector<bytes>& sent(int chan);  // messages accepted by send_msg
ipc::handle_t handle_of(int chan);         // 0 while not connected/accepted
bool closed(int chan);                     // closed by the code under test
bool holds_message(int chan);  // a message taken by get_msg is not put back
void* cookie_of(int chan);
int connects_to(const char* name);  // connect calls for that name
int stalls();                       // waits that found nothing to report
int open_handles();                 // handles not closed yet
bool port_exists(const char* name);
uint32_t port_flags(const char* name);

}  // namespace ipc_script
