// Short commands to the connectivity daemon ("wcnd") and the modem-log
// daemon ("brelmodem") over their abstract local sockets.
#pragma once

// Sends `msg` with its terminating zero byte to "wcnd". Up to 10 connect
// tries, 10 ms apart; a peer that is not a trusted system user counts as a
// failed try. Returns 0 once the message is written, -1 otherwise.
int wcn_send_at(char* msg);

// The same to "brelmodem".
int brelmodem_send(char* msg);

// Asks the connectivity daemon to power on and flush its log, then the
// modem-log daemon to save it.
void flush_wcn_log(void);
